/*
 * Turns pixel values into GIF image data in three stages: choosing LZW codes, packing them into
 * bits, and cutting the bytes into sub-blocks. EncodeLzwCodes keeps the dictionary of strings,
 * while LzwCodeWriter only counts entries to know how wide the next code must be. Both counts
 * start again at a clear code, so the two have to be reset together.
 */
#include "support/lzw_encoder.h"

#include <algorithm>
#include <unordered_map>

namespace qv {

LzwCodeWriter::LzwCodeWriter(int codeSize) : codeSize_(codeSize), clear_(1 << codeSize) {
  Reset();
}

void LzwCodeWriter::Reset() {
  width_ = codeSize_ + 1;
  nextFree_ = clear_ + 2;
  // For code size 2, clear is 4, end is 5, the first free entry is 6, and 3-bit codes last until
  // entry 8.
  widthLimit_ = 2 * clear_;
  afterClear_ = true;
}

void LzwCodeWriter::Put(int code) {
  for (int k = 0; k < width_; ++k, ++bits_) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(((code >> k) & 1) << (bits_ % 8));
  }
  // The reset comes after the bits are written, because the clear code itself is still read at the
  // old width.
  if (code == clear_) {
    Reset();
  } else if (afterClear_) {
    afterClear_ = false;  // the first code after a clear is a value and defines nothing
  } else if (code != clear_ + 1 && nextFree_ <= 4095) {
    ++nextFree_;
    // Doubling stops at a limit of 4096, which holds the width at 12 bits.
    if (nextFree_ >= widthLimit_ && widthLimit_ <= 4095) {
      widthLimit_ *= 2;
      ++width_;
    }
  }
}

std::vector<uint8_t> EncodeLzwCodes(int codeSize, std::span<const uint8_t> values,
                                    const LzwEncodeOptions& options) {
  LzwCodeWriter writer(codeSize);
  const int clear = writer.ClearCode();
  std::unordered_map<uint32_t, int> dictionary;
  int next = clear + 2;
  int sinceClear = 0;
  // Values stay below 4096, so the shift by 12 keeps each pair of prefix and value distinct.
  const auto key = [](int prefix, int value) {
    return static_cast<uint32_t>(prefix) << 12 | static_cast<uint32_t>(value);
  };
  const auto clearAll = [&] {
    writer.Put(clear);
    dictionary.clear();
    next = clear + 2;
    sinceClear = 0;
  };
  if (options.leadingClear) writer.Put(clear);
  if (!values.empty()) {
    int current = values[0];
    for (size_t i = 1; i < values.size(); ++i) {
      const int v = values[i];
      const auto found = dictionary.find(key(current, v));
      // An entry is used only when the decoder reads the code wide enough to hold it.
      if (found != dictionary.end() && found->second < (1 << writer.Width())) {
        current = found->second;
        continue;
      }
      writer.Put(current);
      ++sinceClear;
      if (next <= 4095) {
        // The new entry may be used by the very next code, before the decoder has finished it: the
        // values 0 0 0 at code size 2 give the codes 4, 0, 6, 5.
        dictionary.emplace(key(current, v), next++);
      } else if (options.clearWhenFull) {
        clearAll();
      }
      // clearAll has set sinceClear to 0 if the table was full, so one step does not send two
      // clear codes.
      if (options.clearEvery > 0 && sinceClear >= options.clearEvery) clearAll();
      current = v;
    }
    // The last matched string is still pending when the loop ends.
    writer.Put(current);
  }
  if (options.endCode) writer.Put(writer.EndCode());
  return writer.Bytes();
}

std::vector<uint8_t> PackSubBlocks(std::span<const uint8_t> data,
                                   const std::function<int(int)>& length) {
  std::vector<uint8_t> out;
  size_t at = 0;
  for (int block = 0; at < data.size(); ++block) {
    const size_t left = data.size() - at;
    // The lower bound of 1 matters: a length of 0 would write an early terminator and never
    // advance.
    const size_t n = std::min<size_t>(static_cast<size_t>(std::clamp(length(block), 1, 255)), left);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at),
               data.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  }
  out.push_back(0);
  return out;
}

std::vector<uint8_t> EncodeImageData(int codeSize, std::span<const uint8_t> values,
                                     const LzwEncodeOptions& options) {
  std::vector<uint8_t> out{static_cast<uint8_t>(codeSize)};
  const auto packed =
      PackSubBlocks(EncodeLzwCodes(codeSize, values, options), [](int) { return 255; });
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

}  // namespace qv
