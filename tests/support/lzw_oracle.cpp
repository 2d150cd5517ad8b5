#include "support/lzw_oracle.h"

#include <array>
#include <memory>

#include "gif/blocks.h"
#include "gif/errors.h"

namespace qv {
namespace {

constexpr int kTableSize = 4096;
constexpr int kStackSize = 8192;
constexpr int kBufferSize = 258;
constexpr int kDataRunOut = -1;
constexpr int kEndCodeMet = -2;

// Reads length bytes and steps over their sub-blocks through the terminator (or the end).
void SkipSubBlocks(TStream& stream) {
  uint8_t length = 0;
  while (stream.Read(&length, 1) == 1 && length != 0) stream.Seek(length, TSeekOrigin::Current);
}

// The context keeps the model's integers; an index is never negative where it is used.
template <typename T, size_t N>
T& At(std::array<T, N>& array, int index) {
  return array[static_cast<size_t>(index)];
}

// The decoding context of one image, kept literal: codes come from a 258-byte buffer holding the
// last two bytes before the latest sub-block and that sub-block's data.
class Decoder {
 public:
  Decoder(TStream& stream, LzwWarningSink& warnings, int initialCodeSize)
      : stream_(stream),
        warnings_(warnings),
        initialCodeSize_(initialCodeSize),
        clearCode_(1 << initialCodeSize),
        endCode_(clearCode_ + 1),
        codeWidth_(initialCodeSize + 1),
        nextFree_(clearCode_ + 2),
        widthLimit_(2 * clearCode_) {}

  int NextPixelValue() {
    if (stackCount_ > 0) return At(stack_, --stackCount_);
    return DecodeNextCode();
  }

 private:
  void Push(int value) {
    // Only a cycle of prefixes can fill the stack: well-formed strings need 4097 places at most.
    if (stackCount_ == kStackSize) RaiseGIFError(gifmsg::CircularTableEntry);
    At(stack_, stackCount_++) = value;
  }

  int DecodeNextCode() {
    int code = ReadCode(codeWidth_);
    if (code < 0) return code;
    if (code == clearCode_) return ResetTable();
    if (code == endCode_) {
      if (!terminatorSeen_) SkipSubBlocks(stream_);
      return kEndCodeMet;
    }
    const int incoming = code;
    if (code >= nextFree_) {
      Push(firstValue_);
      code = previousCode_;
    }
    while (code >= clearCode_) {
      Push(At(suffix_, code));
      if (At(prefix_, code) == code) RaiseGIFError(gifmsg::CircularTableEntry);
      code = At(prefix_, code);
    }
    firstValue_ = At(suffix_, code);
    Push(firstValue_);
    if (nextFree_ <= kTableSize - 1) {
      At(prefix_, nextFree_) = previousCode_;
      At(suffix_, nextFree_) = firstValue_;
      ++nextFree_;
      if (nextFree_ >= widthLimit_ && widthLimit_ <= kTableSize - 1) {
        widthLimit_ *= 2;
        ++codeWidth_;
      }
    }
    previousCode_ = incoming;
    return At(stack_, --stackCount_);
  }

  // A clear code resets the table and answers the next non-clear code as it stands.
  int ResetTable() {
    for (int e = 0; e < kTableSize; ++e) {
      At(prefix_, e) = 0;
      At(suffix_, e) = e < clearCode_ ? e : 0;
    }
    codeWidth_ = initialCodeSize_ + 1;
    widthLimit_ = 2 * clearCode_;
    nextFree_ = clearCode_ + 2;
    stackCount_ = 0;
    int c;
    do {
      c = ReadCode(codeWidth_);
      firstValue_ = c;
      previousCode_ = c;
    } while (c == clearCode_);
    return firstValue_;
  }

  int ReadCode(int width) {
    if (startPending_) {
      startPending_ = false;
      return clearCode_;
    }
    if (bitPosition_ + width >= bitLimit_) {
      if (terminatorSeen_) {
        if (bitPosition_ >= bitLimit_) warnings_.Warning(gifmsg::BitBufferUnderrun);
        return kDataRunOut;
      }
      buffer_[0] = At(buffer_, bufferBytes_ - 2);
      buffer_[1] = At(buffer_, bufferBytes_ - 1);
      uint8_t length = 0;
      if (stream_.Read(&length, 1) != 1) return kDataRunOut;
      int n = length;
      if (n == 0) {
        terminatorSeen_ = true;
      } else {
        const int64_t left = stream_.Size() - stream_.Position();
        if (left < n) {
          warnings_.Warning(gifmsg::PrematureEOF);
          n = left > 0 ? static_cast<int>(left) : 0;
        }
        if (n != 0) ReadExact(stream_, buffer_.data() + 2, n);
      }
      bufferBytes_ = n + 2;
      bitPosition_ = bitPosition_ - bitLimit_ + 16;
      bitLimit_ = 8 * bufferBytes_;
    }
    int code = 0;
    for (int k = 0; k < width; ++k) {
      const int64_t bit = bitPosition_ + k;
      code |= BufferBit(bit) << k;
    }
    bitPosition_ += width;
    return code;
  }

  // Sub-blocks too short for the code width let the position drift past the buffer (one-byte
  // sub-blocks with 12-bit codes gain 4 bits per fill); bits beyond its end read as 0.
  int BufferBit(int64_t bit) const {
    if (bit >= 8 * kBufferSize) return 0;
    return (buffer_[static_cast<size_t>(bit >> 3)] >> (bit & 7)) & 1;
  }

  TStream& stream_;
  LzwWarningSink& warnings_;
  const int initialCodeSize_;
  const int clearCode_;
  const int endCode_;
  int codeWidth_;
  int nextFree_;
  int widthLimit_;
  int firstValue_ = 0;
  int previousCode_ = 0;
  std::array<int, kTableSize> prefix_{};
  std::array<int, kTableSize> suffix_{};
  std::array<int, kStackSize> stack_{};
  int stackCount_ = 0;
  std::array<uint8_t, kBufferSize> buffer_{};
  int bufferBytes_ = 2;
  int64_t bitPosition_ = 0;
  int64_t bitLimit_ = 0;
  bool terminatorSeen_ = false;
  bool startPending_ = true;
};

// Rows in GIF interlace order: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd
// from 1.
template <typename RowFn>
bool ForEachInterlacedRow(uint32_t height, RowFn&& row) {
  static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
  static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (uint64_t y = kStart[pass]; y < height; y += kStep[pass]) {
      if (!row(y)) return false;
    }
  }
  return true;
}

}  // namespace

void DecodeLzwOracle(TStream& stream, const LzwTarget& target, LzwWarningSink& warnings) {
  uint8_t codeSize = 0;
  if (stream.Read(&codeSize, 1) != 1) return;
  if (codeSize >= 12) {
    // Codes of 13 bits or more do not fit the 4096-entry table: the data is stepped over.
    SkipSubBlocks(stream);
    return;
  }
  auto decoder = std::make_unique<Decoder>(stream, warnings, codeSize);
  const uint64_t width = target.Width;
  const auto fillRow = [&](uint64_t y) {
    uint8_t* row = target.Pixels + y * width;
    for (uint64_t x = 0; x < width; ++x) {
      const int v = decoder->NextPixelValue();
      if (v < 0) return false;
      row[x] = static_cast<uint8_t>(v & 0xFF);
    }
    return true;
  };
  bool complete = true;
  if (target.Interlaced) {
    complete = ForEachInterlacedRow(target.Height, fillRow);
  } else {
    for (uint64_t y = 0; y < target.Height && complete; ++y) complete = fillRow(y);
  }
  if (complete) decoder->NextPixelValue();  // the final request meets the end code
}

}  // namespace qv
