// The test support's files for Windows: temporary folders under the system's temporary folder.

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/files.h"

namespace qv::test {

TempDir::TempDir() {
  static unsigned serial = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path candidate =
        base /
        ("quorvel-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
}

bool RunningAsRoot() {
  return false;
}

}  // namespace qv::test
