#include "driver/paths.h"

#include "platform/ascii.h"

namespace qv {
namespace {

bool EndsWithExe(std::string_view path) {
  if (path.size() < 4) return false;
  return EqualsIgnoringAsciiCase(path.substr(path.size() - 4), ".exe");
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
