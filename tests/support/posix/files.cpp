// The test support's files for POSIX: temporary folders under $TMPDIR (or /tmp).
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "support/files.h"

namespace qv::test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/quorvel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

bool RunningAsRoot() {
  return geteuid() == 0;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace qv::test
