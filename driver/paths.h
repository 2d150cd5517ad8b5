#pragma once

#include <string>
#include <string_view>

namespace qv {

// The report beside the program: its full path less a trailing ".exe" (any case), then ".txt".
std::string DefaultReportPath(std::string_view programPath);

// The completion marker "dummy.~qv" in the report's folder: the report path up to and including
// its last "/"; a path without "/" is kept whole (out.txt gives out.txtdummy.~qv).
std::string MarkerPath(std::string_view reportPath);

}  // namespace qv
