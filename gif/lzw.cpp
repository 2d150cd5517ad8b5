#include "gif/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

#include "gif/errors.h"

// The decoder keeps the reading side literal (a 258-byte buffer: the two bytes carried from the
// previous sub-block, then the latest sub-block; one length byte and at most one sub-block per
// fill, and only when a code needs bits beyond the buffer) and is free in the expansion: every
// entry whose string can no longer change stores its length, its first value and its last
// bytes in 8-byte chunks, so a code becomes a few 8-byte stores instead of a push and a pop per
// value. Entries that corrupt data links to codes not yet defined may still change or form
// cycles; those are expanded by walking the table value by value, exactly as the stack model
// does.

namespace qv {
namespace {

constexpr int kTableSize = 4096;
constexpr int kStackSize = 8192;
constexpr int kBufferSize = 258;
constexpr int kBufferPad = 8;  // room for a 64-bit load at the last valid byte
constexpr uint16_t kUnstable = 0xFFFF;
constexpr size_t kStagingSize = kStackSize + 16;

uint64_t LoadLE64(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  } else {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

void StoreLE64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// Reads length bytes and steps over their sub-blocks through the terminator (or the end).
void SkipSubBlocks(TStream& stream) {
  uint8_t length = 0;
  while (stream.Read(&length, 1) == 1 && length != 0) stream.Seek(length, TSeekOrigin::Current);
}

// Where the values go: one row at a time, in interlace order when the image is interlaced. A
// plain image is one long row, since its rows follow each other in memory.
class RowCursor {
 public:
  explicit RowCursor(const LzwTarget& target)
      : pixels_(target.Pixels),
        width_(target.Width),
        height_(target.Height),
        interlaced_(target.Interlaced) {
    const uint64_t count = width_ * height_;
    if (count == 0 || pixels_ == nullptr) return;
    end_ = pixels_ + count;
    if (interlaced_) {
      SetRow(0);
    } else {
      dst = pixels_;
      rowEnd = end_;
      SetSafeEnd(pixels_);
    }
    empty_ = false;
  }

  bool Empty() const { return empty_; }

  // Moves to the next row; false when the frame is full.
  bool NextRow() {
    if (!interlaced_) return false;
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    uint64_t y = y_ + kStep[pass_];
    while (y >= height_) {
      if (++pass_ == 4) return false;
      y = kStart[pass_];
    }
    SetRow(y);
    return true;
  }

  uint8_t* dst = nullptr;
  uint8_t* rowEnd = nullptr;
  // A string of L values may be written with whole 8-byte chunks when dst + L <= safeEnd: it
  // fits the row and the 8 bytes after it lie inside the buffer.
  uint8_t* safeEnd = nullptr;

 private:
  void SetRow(uint64_t y) {
    y_ = y;
    dst = pixels_ + y * width_;
    rowEnd = dst + width_;
    SetSafeEnd(dst);
  }

  void SetSafeEnd(uint8_t* rowStart) {
    if (end_ - rowEnd >= 8) {
      safeEnd = rowEnd;
    } else {
      safeEnd = end_ - rowStart >= 8 ? end_ - 8 : rowStart;
    }
  }

  uint8_t* pixels_;
  uint64_t width_;
  uint64_t height_;
  bool interlaced_;
  uint8_t* end_ = nullptr;
  bool empty_ = true;
  int pass_ = 0;
  uint64_t y_ = 0;
};

// One string table entry. The string of an entry with length - 1 = lm1 is the string of
// `chunkPrefix` (lm1 - lm1 % 8 values, a multiple of 8) followed by the lm1 % 8 + 1 values in the
// low bytes of `chunk` (the bytes above them are 0). `prefix` and `suffix` are the table itself,
// for the value-by-value walk.
struct Entry {
  uint64_t chunk = 0;
  uint16_t lm1 = kUnstable;
  uint16_t chunkPrefix = 0;
  uint16_t prefix = 0;
  uint8_t first = 0;
  uint8_t suffix = 0;
};

enum class Outcome { Continue, Full, FullWithLeftover, Ended };

class Decoder {
 public:
  Decoder(TStream& stream, LzwWarningSink& warnings, int initialCodeSize)
      : stream_(stream),
        warnings_(warnings),
        initialWidth_(initialCodeSize + 1),
        clearCode_(1 << initialCodeSize),
        endCode_(clearCode_ + 1) {
    for (int e = 0; e < clearCode_; ++e) {
      const auto v = static_cast<uint8_t>(e & 0xFF);
      entries_[e] = Entry{v, 0, 0, 0, v, v};
    }
    // The control codes read as the string 0 0 when a corrupt prefix chain reaches them.
    entries_[clearCode_] = Entry{0, 1, 0, 0, 0, 0};
    entries_[endCode_] = Entry{0, 1, 0, 0, 0, 0};
    nextFree_ = clearCode_ + 2;
  }

  void Run(const LzwTarget& target) {
    RowCursor cursor(target);
    Outcome outcome = Outcome::Full;
    if (!cursor.Empty()) outcome = DecodePixels(cursor);
    if (outcome == Outcome::Full) FinalRequest();
  }

 private:
  // The pixel loop. The first code is always a clear code, read without touching the data.
  Outcome DecodePixels(RowCursor& cursor) {
    started_ = true;
    uint8_t* dst = cursor.dst;
    uint8_t* rowEnd = cursor.rowEnd;
    uint8_t* safeEnd = cursor.safeEnd;
    int64_t pos = bitPosition_;
    int64_t limit = bitLimit_;
    int width = initialWidth_;
    int nextFree = nextFree_;
    int widthLimit = 2 * clearCode_;
    int previous = 0;
    int firstValue = 0;
    uint64_t mask = (uint64_t{1} << width) - 1;
    Entry* const entries = entries_.data();
    const uint8_t* const buffer = buffer_.data();

    // Hands the locals to the slow helpers and takes their results back.
    const auto saveState = [&] {
      bitPosition_ = pos;
      nextFree_ = nextFree;
      previous_ = previous;
      firstValue_ = firstValue;
      cursor.dst = dst;
      cursor.rowEnd = rowEnd;
      cursor.safeEnd = safeEnd;
    };
    const auto loadState = [&] {
      pos = bitPosition_;
      limit = bitLimit_;
      dst = cursor.dst;
      rowEnd = cursor.rowEnd;
      safeEnd = cursor.safeEnd;
    };
    // Every way out leaves the state for the final request.
    const auto finish = [&](Outcome o) {
      saveState();
      width_ = width;
      return o;
    };
    const auto nextRow = [&] {
      saveState();
      const bool more = cursor.NextRow();
      loadState();
      return more;
    };
    // Writes a staged string through the rows; answers how the frame stands afterwards.
    const auto emitStaged = [&](const uint8_t* src, size_t length) {
      while (length > 0) {
        const size_t n = std::min<size_t>(length, static_cast<size_t>(rowEnd - dst));
        std::memcpy(dst, src, n);
        dst += n;
        src += n;
        length -= n;
        if (dst == rowEnd && !nextRow()) {
          return length > 0 ? Outcome::FullWithLeftover : Outcome::Full;
        }
      }
      return Outcome::Continue;
    };

    int code = clearCode_;
    for (;;) {
      const Entry& e = entries[code];
      if (static_cast<unsigned>(code - clearCode_) < 2) {
        if (code == endCode_) {
          if (!terminatorSeen_) SkipSubBlocks(stream_);
          return finish(Outcome::Ended);
        }
        // A clear code: the table starts afresh and the next non-clear code is a value as it
        // stands, without a look-up.
        saveState();
        ResetTable(nextFree);
        const int c = ReadNonClear();
        loadState();
        if (c < 0) return finish(Outcome::Ended);
        nextFree = clearCode_ + 2;
        widthLimit = 2 * clearCode_;
        width = initialWidth_;
        mask = (uint64_t{1} << width) - 1;
        previous = firstValue = c;
        *dst++ = static_cast<uint8_t>(c & 0xFF);
        if (dst == rowEnd && !nextRow()) return finish(Outcome::Full);
      } else {
        uint8_t first;
        const uint8_t* staged = nullptr;
        size_t stagedLength = 0;
        const uint16_t lm1 = e.lm1;
        if (lm1 != kUnstable) {
          first = e.first;
        } else if (code >= nextFree && entries[previous].lm1 != kUnstable) {
          // The string being defined (or a code beyond it): the previous string and the first
          // value of the string expanded last.
          const Entry& p = entries[previous];
          first = p.first;
          stagedLength = size_t{p.lm1} + 2;
          WriteString(staging_.data(), p);
          staging_[stagedLength - 1] = static_cast<uint8_t>(firstValue & 0xFF);
          staged = staging_.data();
        } else {
          saveState();
          stagedLength = Walk(code, first);
          staged = staging_.data() + kStagingSize - stagedLength;
        }
        if (nextFree <= kTableSize - 1) {
          Define(nextFree, previous, first);
          ++nextFree;
          if (nextFree >= widthLimit && widthLimit <= kTableSize - 1) {
            widthLimit *= 2;
            ++width;
            mask = (uint64_t{1} << width) - 1;
          }
        }
        previous = code;
        firstValue = first;
        if (staged == nullptr) {
          const size_t length = size_t{lm1} + 1;
          if (static_cast<ptrdiff_t>(length) <= safeEnd - dst) {
            // Whole chunks may spill up to 7 bytes past the string: keep what is there.
            uint8_t kept[8];
            std::memcpy(kept, dst + length, 8);
            WriteString(dst, e);
            std::memcpy(dst + length, kept, 8);
            dst += length;
            if (dst == rowEnd && !nextRow()) return finish(Outcome::Full);
          } else {
            WriteString(staging_.data(), e);
            const Outcome o = emitStaged(staging_.data(), length);
            if (o != Outcome::Continue) return finish(o);
          }
        } else {
          const Outcome o = emitStaged(staged, stagedLength);
          if (o != Outcome::Continue) return finish(o);
        }
      }

      if (pos + width < limit) {
        code = static_cast<int>((LoadLE64(buffer + (pos >> 3)) >> (pos & 7)) & mask);
        pos += width;
      } else {
        saveState();
        code = ReadCodeSlow(width);
        loadState();
        if (code < 0) return finish(Outcome::Ended);
      }
    }
  }

  // Writes the string of a stable entry from its chunks, the last chunk first.
  void WriteString(uint8_t* out, const Entry& e) const {
    int k = e.lm1 >> 3;
    StoreLE64(out + 8 * k, e.chunk);
    int link = e.chunkPrefix;
    while (k > 0) {
      --k;
      const Entry& l = entries_[link];
      StoreLE64(out + 8 * k, l.chunk);
      link = l.chunkPrefix;
    }
  }

  // Defines entry n as the string of prefix followed by value.
  void Define(int n, int prefix, uint8_t value) {
    Entry& ne = entries_[n];
    const Entry& pe = entries_[prefix];
    ne.prefix = static_cast<uint16_t>(prefix);
    ne.suffix = value;
    if (pe.lm1 == kUnstable) {
      // The prefix is not yet defined (corrupt data): the string may still change.
      ne.lm1 = kUnstable;
      return;
    }
    const uint16_t lm1 = pe.lm1 + 1;
    const int slot = lm1 & 7;
    if (slot != 0) {
      ne.chunk = pe.chunk | (uint64_t{value} << (8 * slot));
      ne.chunkPrefix = pe.chunkPrefix;
    } else {
      ne.chunk = value;
      ne.chunkPrefix = static_cast<uint16_t>(prefix);
    }
    ne.lm1 = lm1;
    ne.first = pe.first;
  }

  // Entries defined since the last clear become undefined again: prefix 0, suffix 0.
  void ResetTable(int nextFree) {
    for (int e = clearCode_ + 2; e < nextFree; ++e) entries_[e] = Entry{};
    nextFree_ = clearCode_ + 2;
    width_ = initialWidth_;
  }

  int ReadNonClear() {
    int c;
    do {
      c = ReadCodeSlowOrFast(initialWidth_);
      firstValue_ = c;
      previous_ = c;
    } while (c == clearCode_);
    return c;
  }

  // The value-by-value expansion of the table model, for strings that are not stable: pushes as
  // the stack model does (a full stack or a self-referring entry is a circular entry), then
  // leaves the values in pixel order at the end of the staging buffer. Answers their number.
  size_t Walk(int code, uint8_t& first) {
    int count = 0;
    const auto push = [&](uint8_t v) {
      if (count == kStackSize) RaiseGIFError(gifmsg::CircularTableEntry);
      stack_[count++] = v;
    };
    if (code >= nextFree_) {
      push(static_cast<uint8_t>(firstValue_ & 0xFF));
      code = previous_;
    }
    while (code >= clearCode_) {
      const Entry& e = entries_[code];
      push(e.suffix);
      if (e.prefix == code) RaiseGIFError(gifmsg::CircularTableEntry);
      code = e.prefix;
    }
    first = entries_[code].suffix;
    push(first);
    uint8_t* out = staging_.data() + kStagingSize - count;
    for (int i = 0; i < count; ++i) out[i] = stack_[count - 1 - i];
    return static_cast<size_t>(count);
  }

  int ReadCodeSlowOrFast(int width) {
    if (bitPosition_ + width < bitLimit_) {
      const int64_t pos = bitPosition_;
      bitPosition_ += width;
      return static_cast<int>((LoadLE64(buffer_.data() + (pos >> 3)) >> (pos & 7)) &
                              ((uint64_t{1} << width) - 1));
    }
    return ReadCodeSlow(width);
  }

  // A code that reaches the last valid bit or beyond: fills first (exactly one length byte and
  // at most one sub-block), then takes the code from the window, stale bytes included.
  int ReadCodeSlow(int width) {
    if (bitPosition_ + width >= bitLimit_) {
      if (terminatorSeen_) {
        if (bitPosition_ >= bitLimit_) warnings_.Warning(gifmsg::BitBufferUnderrun);
        return -1;
      }
      buffer_[0] = buffer_[bufferBytes_ - 2];
      buffer_[1] = buffer_[bufferBytes_ - 1];
      uint8_t length = 0;
      if (stream_.Read(&length, 1) != 1) return -1;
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
    // Sub-blocks too short for the code width let the position drift past the buffer; bits
    // beyond its end read as 0.
    const int64_t byte = bitPosition_ >> 3;
    uint32_t window = 0;
    for (int k = 0; k < 3; ++k) {
      if (byte + k < kBufferSize)
        window |= uint32_t{buffer_[static_cast<size_t>(byte + k)]} << (8 * k);
    }
    const int code = static_cast<int>((window >> (bitPosition_ & 7)) & ((1u << width) - 1));
    bitPosition_ += width;
    return code;
  }

  // The request after a complete pixel loop: decodes one more code and discards its values. It
  // reads what the code needs, skips through the terminator at an end code, and raises on a
  // circular entry.
  void FinalRequest() {
    int code;
    if (!started_) {
      code = clearCode_;
    } else {
      code = ReadCodeSlowOrFast(width_);
    }
    if (code < 0) return;
    if (code == clearCode_) {
      ResetTable(nextFree_);
      ReadNonClear();
      return;
    }
    if (code == endCode_) {
      if (!terminatorSeen_) SkipSubBlocks(stream_);
      return;
    }
    uint8_t first;
    Walk(code, first);
  }

  TStream& stream_;
  LzwWarningSink& warnings_;
  const int initialWidth_;
  const int clearCode_;
  const int endCode_;
  int width_ = 0;
  int nextFree_ = 0;
  int previous_ = 0;
  int firstValue_ = 0;
  bool started_ = false;
  std::array<Entry, kTableSize> entries_{};
  std::array<uint8_t, kStackSize> stack_{};
  std::array<uint8_t, kStagingSize> staging_{};
  std::array<uint8_t, kBufferSize + kBufferPad> buffer_{};
  int bufferBytes_ = 2;
  int64_t bitPosition_ = 0;
  int64_t bitLimit_ = 0;
  bool terminatorSeen_ = false;
};

}  // namespace

void DecodeLzw(TStream& stream, const LzwTarget& target, LzwWarningSink& warnings) {
  uint8_t codeSize = 0;
  if (stream.Read(&codeSize, 1) != 1) return;
  if (codeSize >= 12) {
    // Codes of 13 bits or more do not fit the 4096-entry table: the data is stepped over.
    SkipSubBlocks(stream);
    return;
  }
  auto decoder = std::make_unique<Decoder>(stream, warnings, codeSize);
  decoder->Run(target);
}

}  // namespace qv
