// The test support's files for Windows: temporary folders under the system's temporary folder.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/files.h"

namespace qv::test {

TempDir::TempDir() {
  static unsigned serial = 0;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::filesystem::path candidate =
        base /
        ("quorvel-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    // create_directory answers false for a folder that is already there, such as one left by an
    // earlier process with the same id, and the loop tries the next serial; other failures throw
    // and end it.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  // With an error code, file system failures are not thrown; an exception leaving a destructor
  // would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this one check covers it too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadText(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::u8path(path), ignored);
}

bool RunningAsRoot() {
  return false;
}

}  // namespace qv::test
