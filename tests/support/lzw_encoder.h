#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qv {

// Writes codes with the width the decoder will read them with: it follows the decoder's table
// growth (no entry after the first code behind a clear, one entry per code after that, the
// width growing when the next free entry reaches the limit, nothing defined past 4095).
class LzwCodeWriter {
 public:
  explicit LzwCodeWriter(int codeSize);

  int ClearCode() const { return clear_; }
  int EndCode() const { return clear_ + 1; }
  int Width() const { return width_; }
  // The entry the decoder defines with the next data code (4096 when the table is full).
  int NextFree() const { return nextFree_; }

  // Appends the code's low Width() bits, lowest bit first.
  void Put(int code);
  // The packed bytes; the last byte is padded with 0 bits.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  uint64_t BitCount() const { return bits_; }

 private:
  int codeSize_;
  int clear_;
  int width_ = 0;
  int nextFree_ = 0;
  int widthLimit_ = 0;
  bool afterClear_ = true;
  std::vector<uint8_t> bytes_;
  uint64_t bits_ = 0;

  void Reset();
};

struct LzwEncodeOptions {
  bool leadingClear = true;
  // A clear code after this many data codes; 0 for none.
  int clearEvery = 0;
  // With a full table: a clear code, or go on with 12-bit codes that define nothing.
  bool clearWhenFull = true;
  bool endCode = true;
};

// Encodes values (each below 2^codeSize) into the packed code bytes (without sub-blocks).
std::vector<uint8_t> EncodeLzwCodes(int codeSize, std::span<const uint8_t> values,
                                    const LzwEncodeOptions& options = {});

// Cuts data into sub-blocks of the lengths that length(i) answers for block i (clamped to
// 1..255 and to what is left), then appends the block terminator.
std::vector<uint8_t> PackSubBlocks(std::span<const uint8_t> data,
                                   const std::function<int(int)>& length);

// The whole image data: the minimum code size byte, then 255-byte sub-blocks and the terminator.
std::vector<uint8_t> EncodeImageData(int codeSize, std::span<const uint8_t> values,
                                     const LzwEncodeOptions& options = {});

}  // namespace qv
