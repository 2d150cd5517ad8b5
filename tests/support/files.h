#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
bool Exists(const std::string& path);
bool RunningAsRoot();
// Sets an environment variable of this process (as the system's own functions read it).
void SetEnvironment(const std::string& name, const std::string& value);

}  // namespace qv::test

namespace qv::test {

// The text with the 8 hexadecimal digits after " bei " replaced by "XXXXXXXX" (left as they are
// when they are not 8 such digits), so that error box texts can be compared whole.
std::string MaskCodePosition(std::string text);

}  // namespace qv::test
