#pragma once

#include <string>
#include <string_view>

#include "platform/process.h"

namespace qv {

// The report beside the program, by the rules of the system's paths:
// - Posix: the program's full path less a trailing ".exe" (any case), then ".txt" (Linux
//   programs carry no ".exe", and cutting four characters blindly would cut the name);
// - Windows: the program's full path less its last 4 characters, then ".txt".
std::string DefaultReportPath(TPathStyle style, std::string_view programPath);

// The completion marker "dummy.~qv" in the report's folder:
// - Posix: the report path up to and including its last "/"; a path without "/" is kept whole
//   (out.txt gives out.txtdummy.~qv);
// - Windows: when the report path's first "\" is not its first character, the path up to and
//   including its last "\"; otherwise (no "\" at all, or a network path starting with "\\") the
//   whole path. "/" is an ordinary character.
std::string MarkerPath(TPathStyle style, std::string_view reportPath);

// The file name of a path without its folder (the program's name in the error box).
std::string_view FileNameOf(TPathStyle style, std::string_view path);

// The same, by the rules of the system the program runs on.
inline std::string DefaultReportPath(std::string_view programPath) {
  return DefaultReportPath(SystemPathStyle(), programPath);
}
inline std::string MarkerPath(std::string_view reportPath) {
  return MarkerPath(SystemPathStyle(), reportPath);
}
inline std::string_view FileNameOf(std::string_view path) {
  return FileNameOf(SystemPathStyle(), path);
}

}  // namespace qv
