#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qv::test {

// The file-name extensions of fuzz_picture: the first byte of an input picks one (modulo their
// number), the rest is the file.
inline constexpr std::array<const char*, 10> kPictureFuzzExtensions = {
    "gif", "jpg", "jpeg", "bmp", "ico", "wmf", "emf", "png", "GIF", ""};

// The fuzz_picture input for a file that gets the extension at index.
inline std::vector<uint8_t> AsPictureFuzzInput(uint8_t index, std::span<const uint8_t> file) {
  std::vector<uint8_t> input;
  input.reserve(file.size() + 1);
  input.push_back(index);
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

}  // namespace qv::test
