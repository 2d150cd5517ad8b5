/*
 * Works out the report's default path, the completion marker's path and the bare file name from
 * the path text alone, without touching the file system. The path style is an argument, so either
 * system's rules can be applied on both.
 */
#include "driver/paths.h"

#include "platform/ascii.h"

namespace qv {
namespace {

bool EndsWithExe(std::string_view path) {
  if (path.size() < 4) return false;
  return EqualsIgnoringAsciiCase(path.substr(path.size() - 4), ".exe");
}

// The last n characters of a UTF-8 text start here (a character being a lead byte with its
// continuation bytes), or at 0 when it is shorter.
size_t StartOfLastCharacters(std::string_view text, size_t n) {
  size_t at = text.size();
  while (n > 0 && at > 0) {
    --at;
    // Only a byte that is not a continuation byte uses up n. For "aé" with n = 1 the loop passes
    // 0xA9, counts 0xC3 and returns 1.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) --n;
  }
  return at;
}

}  // namespace

std::string DefaultReportPath(TPathStyle style, std::string_view programPath) {
  if (style == TPathStyle::Windows) {
    programPath = programPath.substr(0, StartOfLastCharacters(programPath, 4));
  } else if (EndsWithExe(programPath)) {
    programPath.remove_suffix(4);
  }
  return std::string(programPath) + ".txt";
}

std::string MarkerPath(TPathStyle style, std::string_view reportPath) {
  if (style == TPathStyle::Windows) {
    const size_t first = reportPath.find('\\');
    if (first != std::string_view::npos && first >= 1) {
      reportPath = reportPath.substr(0, reportPath.rfind('\\') + 1);
    }
  } else {
    const size_t slash = reportPath.rfind('/');
    if (slash != std::string_view::npos) reportPath = reportPath.substr(0, slash + 1);
  }
  return std::string(reportPath) + "dummy.~qv";
}

std::string_view FileNameOf(TPathStyle style, std::string_view path) {
  // A colon ends the folder too, so "C:a.exe" gives "a.exe".
  const size_t end = style == TPathStyle::Windows ? path.find_last_of("\\:") : path.rfind('/');
  return end == std::string_view::npos ? path : path.substr(end + 1);
}

}  // namespace qv
