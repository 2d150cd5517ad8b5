#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/cmdline.h"
#include "platform/regional.h"

namespace qv {

// What a run takes from its surroundings; tests put their own clock, settings, beep and box in.
struct TRunEnvironment {
  TCommandLine CommandLine;
  TClock& Clock;
  TRegionalSettings Settings;
  std::function<void()> Beep;
  std::function<void(const std::string& title, const std::string& text)> ErrorBox;
};

inline constexpr const char* kErrorBoxTitle = "Anwendungsfehler";

// The error box's text: "Exception <class> in Modul <program> bei <8 hex digits>.\n<message>",
// with a full stop after a message that does not already end with one.
std::string ErrorBoxText(std::string_view className, std::string_view moduleName,
                         uint32_t codePosition, std::string_view message);

// The whole run: report path and marker path, the load, the report, then always the beep (when
// no size line was written), the holder's end and the marker. An error writing a file ends up in
// the error box. Answers the exit code: 0 at every normal end, 1 after the box.
int RunQuorvel(TRunEnvironment& environment);

}  // namespace qv
