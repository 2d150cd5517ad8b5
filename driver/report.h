#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/regional.h"
#include "platform/text_file.h"

namespace qv {

inline constexpr const char* kMakerWebAddress = "https://www.varnholt.example";
inline constexpr const char* kMakerMailAddress = "info@varnholt.example";

// The size line: ` width="W" height="H"`.
std::string SizeLine(int width, int height);
// The lines of the report after the size line or the failure lines.
std::vector<std::string> ReportTailLines(std::string_view date, std::string_view time,
                                         std::string_view picturePath);
inline constexpr const char* kFailureLine = "Es ist ein FEHLER aufgetreten!";

// Writes the whole report: the size line when width and height are both not 0 (sizeLineWritten
// becomes true right after it), else the failure lines; then the date line with two readings of
// the clock, the file line and the credits. A failed file operation raises EInOutError at once.
void WriteReport(TTextFileWriter& writer, const std::string& reportPath, int width, int height,
                 const std::string& picturePath, TClock& clock, const TRegionalSettings& settings,
                 bool& sizeLineWritten);

// An error as the error box and the inspection tool name it.
struct TErrorText {
  std::string ClassName;
  std::string Message;
  uint32_t CodePosition = 0;  // where a failed file operation was started; 0 for the others
};
TErrorText DescribeError(std::exception_ptr error);

}  // namespace qv
