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
      // With forward slashes, as the tests join names to it ("C:/Users/.../Temp/quorvel-test-1").
      const std::u8string generic = candidate.generic_u8string();
      path_.assign(generic.begin(), generic.end());
      return;
    }
  }
}

bool RunningAsRoot() {
  return false;
}

// The process's own variables, which GetEnvironmentVariableW and SearchPathW read.
void SetEnvironment(const std::string& name, const std::string& value) {
  const std::u8string n(name.begin(), name.end()), v(value.begin(), value.end());
  SetEnvironmentVariableW(std::filesystem::path(n).wstring().c_str(),
                          std::filesystem::path(v).wstring().c_str());
}

}  // namespace qv::test
