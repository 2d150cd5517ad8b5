#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr const char* kMakerWebAddress = "https://www.varnholt.example";
inline constexpr const char* kMakerMailAddress = "info@varnholt.example";

// The size line: ` width="W" height="H"`.
std::string SizeLine(int width, int height);
// The lines of the report after the size line or the failure lines.
std::vector<std::string> ReportTailLines(std::string_view date, std::string_view time,
                                         std::string_view picturePath);
inline constexpr const char* kFailureLine = "Es ist ein FEHLER aufgetreten!";

}  // namespace qv
