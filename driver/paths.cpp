#include "driver/paths.h"

namespace qv {
namespace {

bool EndsWithExe(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view tail = path.substr(path.size() - 4);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return tail[0] == '.' && lower(tail[1]) == 'e' && lower(tail[2]) == 'x' && lower(tail[3]) == 'e';
}

}  // namespace

std::string DefaultReportPath(std::string_view programPath) {
  // Linux programs carry no ".exe": cutting four characters blindly would cut the name.
  if (EndsWithExe(programPath)) programPath.remove_suffix(4);
  return std::string(programPath) + ".txt";
}

std::string MarkerPath(std::string_view reportPath) {
  const size_t slash = reportPath.rfind('/');
  if (slash != std::string_view::npos) reportPath = reportPath.substr(0, slash + 1);
  return std::string(reportPath) + "dummy.~qv";
}

}  // namespace qv
