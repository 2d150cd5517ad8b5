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
// entry whose string can no longer change stores its length and its last values in 8-byte
// chunks, so a code becomes one or a few 8-byte stores instead of a push and a pop per value.
// Entries that corrupt data links to codes not yet defined may still change or form cycles;
// those are expanded by walking the table value by value, as the stack model does.

namespace qv {
namespace {

constexpr int kTableSize = 4096;
constexpr int kStackSize = 8192;
constexpr int kBufferSize = 258;
constexpr int kBufferPad = 8;  // room for a 64-bit load at the last valid byte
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
    if (interlaced_) {
      SetRow(0);
    } else {
      dst = pixels_;
      rowEnd = pixels_ + count;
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

  // Writes values through the rows; answers how the frame stands afterwards.
  enum class Fill { Room, Full, FullWithLeftover };
  Fill Write(const uint8_t* src, size_t length) {
    while (length > 0) {
      const size_t n = std::min<size_t>(length, static_cast<size_t>(rowEnd - dst));
      std::memcpy(dst, src, n);
      dst += n;
      src += n;
      length -= n;
      if (dst == rowEnd && !NextRow()) return length > 0 ? Fill::FullWithLeftover : Fill::Full;
    }
    return Fill::Room;
  }

  uint8_t* dst = nullptr;
  uint8_t* rowEnd = nullptr;

 private:
  void SetRow(uint64_t y) {
    y_ = y;
    dst = pixels_ + y * width_;
    rowEnd = dst + width_;
  }

  uint8_t* pixels_;
  uint64_t width_;
  uint64_t height_;
  bool interlaced_;
  bool empty_ = true;
  int pass_ = 0;
  uint64_t y_ = 0;
};

// A string the expansion can write without walking the table value by value. A stable entry
// with length - 1 = lm1 (the low 16 bits of `meta`) stands for the string of entry `link` (the
// high 16 bits: lm1 - lm1 % 8 values, a multiple of 8) followed by the lm1 % 8 + 1 values in the
// low bytes of `chunk`; the bytes above them hold the pre-fill value, so that the chunk can be
// stored whole at the string's place. Strings of up to 8 values, nearly all of them in a noisy
// photo, are one chunk.
struct Str {
  uint64_t chunk;
  uint32_t meta;
};

// Marks an entry whose string may still change or never ends: undefined entries, the control
// codes and entries that corrupt data built on them. Such an entry keeps the table model's
// fields instead: its prefix code in the high 16 bits of `meta` and its last value in `chunk`.
constexpr uint32_t kUnstable = 0xFFFF;

uint32_t Lm1(uint32_t meta) {
  return meta & 0xFFFF;
}
uint32_t Link(uint32_t meta) {
  return meta >> 16;
}

enum class Outcome { Full, FullWithLeftover, Ended };

class Decoder {
 public:
  Decoder(TStream& stream, LzwWarningSink& warnings, int initialCodeSize, uint8_t fill)
      : stream_(stream),
        warnings_(warnings),
        initialWidth_(initialCodeSize + 1),
        clearCode_(1 << initialCodeSize),
        endCode_(clearCode_ + 1),
        fillByte_(fill),
        fillAbove_(uint64_t{fill} * 0x0101010101010100u) {
    meta_.fill(kUnstable);
    chunk_[static_cast<size_t>(clearCode_)] = 0;
    chunk_[static_cast<size_t>(endCode_)] = 0;
    for (int e = 0; e < clearCode_; ++e) {
      chunk_[e] = static_cast<uint8_t>(e & 0xFF) | fillAbove_;
      meta_[e] = 0;
    }
    nextFree_ = clearCode_ + 2;
    width_ = initialWidth_;
  }

  void Run(const LzwTarget& target) {
    RowCursor cursor(target);
    Outcome outcome = Outcome::Full;
    if (!cursor.Empty()) outcome = DecodePixels(cursor);
    if (outcome == Outcome::Full) FinalRequest();
  }

 private:
  // The string of stable entry `prefix` (whose fields are p) followed by value.
  Str Extend(Str p, uint32_t prefix, uint8_t value) const {
    const uint32_t meta = p.meta + 1;  // lm1 + 1, the link kept
    const uint32_t slot = meta & 7;
    if (slot != 0) return Str{p.chunk ^ (uint64_t{uint8_t(fillByte_ ^ value)} << (8 * slot)), meta};
    return Str{value | fillAbove_, Lm1(meta) | (prefix << 16)};
  }

  // Where the pixel loop stands between codes.
  struct LoopState {
    uint8_t* dst;
    uint8_t* rowEnd;
    int64_t pos;
    int64_t limit;
    uint64_t mask;
    int width;
    int nextFree;
    int widthLimit;
    int previous;
  };

  // Defines entry nextFree (while the table has room) as the string of previous followed by
  // value, and widens the codes when it is due.
  [[gnu::always_inline]] void Define(int& nextFree, int& widthLimit, int& width, uint64_t& mask,
                                     int previous, uint8_t value) {
    if (nextFree > kTableSize - 1) return;
    const uint32_t pm = meta_[static_cast<size_t>(previous)];
    if (Lm1(pm) != kUnstable) {
      const Str s = Extend(Str{chunk_[static_cast<size_t>(previous)], pm},
                           static_cast<uint32_t>(previous), value);
      chunk_[static_cast<size_t>(nextFree)] = s.chunk;
      meta_[static_cast<size_t>(nextFree)] = s.meta;
    } else {
      chunk_[static_cast<size_t>(nextFree)] = value;
      meta_[static_cast<size_t>(nextFree)] = kUnstable | (static_cast<uint32_t>(previous) << 16);
    }
    ++nextFree;
    if (nextFree >= widthLimit && widthLimit <= kTableSize - 1) [[unlikely]] {
      widthLimit *= 2;
      ++width;
      mask = (uint64_t{1} << width) - 1;
    }
  }

  // Writes a stable string whose top chunk fits in the row at dst, the top chunk first; the
  // bytes it covers past the string get the pre-fill value, which they hold already (the caller
  // fills the frame with one value, and every byte past dst in the row is still untouched).
  // Answers the string's first value.
  [[gnu::always_inline]] uint8_t WriteInRow(uint8_t* dst, Str s) {
    uint8_t* out = dst + (Lm1(s.meta) & ~7u);
    StoreLE64(out, s.chunk);
    if (out == dst) return static_cast<uint8_t>(s.chunk);
    uint32_t link = Link(s.meta);
    uint64_t chunk;
    do {
      out -= 8;
      chunk = chunk_[link];
      StoreLE64(out, chunk);
      link = Link(meta_[link]);
    } while (out != dst);
    return static_cast<uint8_t>(chunk);
  }

  static constexpr int kNeedRead = -3;

  // The hot loop: takes `code` and the codes after it as long as each one's string is stable
  // (or the one being defined), ends before the end of its row with room for its top chunk, and
  // the next code lies in the buffer before its last valid bit. Answers the first code it did not
  // take, or kNeedRead when the next code is to be read by the general loop. Everything lives in
  // locals here and nothing is called, so the state stays in registers.
  [[gnu::noinline]] int TakeCodes(LoopState& st, int code) {
    uint8_t* dst = st.dst;
    // A top chunk must start before this address, so that the string ends before the row does.
    const uintptr_t topLimit = reinterpret_cast<uintptr_t>(st.rowEnd) - 8;
    int64_t pos = st.pos;
    const int64_t limit = st.limit;
    uint64_t mask = st.mask;
    int width = st.width;
    int nextFree = st.nextFree;
    int widthLimit = st.widthLimit;
    int previous = st.previous;
    const uint8_t* const buffer = buffer_.data();
    for (;;) {
      Str string{0, meta_[static_cast<size_t>(code)]};
      if (Lm1(string.meta) != kUnstable) [[likely]] {
        string.chunk = chunk_[static_cast<size_t>(code)];
      } else {
        // Only the string being defined (or a code beyond it) on a stable previous string: the
        // previous string and the first value of the string expanded last. The control codes
        // are below nextFree.
        const uint32_t pm = meta_[static_cast<size_t>(previous)];
        if (code < nextFree || Lm1(pm) == kUnstable) break;
        string = Extend(Str{chunk_[static_cast<size_t>(previous)], pm},
                        static_cast<uint32_t>(previous), static_cast<uint8_t>(firstValue_ & 0xFF));
      }
      const uint32_t lm1 = Lm1(string.meta);
      if (reinterpret_cast<uintptr_t>(dst) + (lm1 & ~7u) >= topLimit) break;
      const uint8_t first = WriteInRow(dst, string);
      dst += lm1 + 1;
      Define(nextFree, widthLimit, width, mask, previous, first);
      previous = code;
      firstValue_ = first;
      if (pos + width >= limit) [[unlikely]] {
        code = kNeedRead;
        break;
      }
      code = static_cast<int>((LoadLE64(buffer + (pos >> 3)) >> (pos & 7)) & mask);
      pos += width;
    }
    st.dst = dst;
    st.pos = pos;
    st.mask = mask;
    st.width = width;
    st.nextFree = nextFree;
    st.widthLimit = widthLimit;
    st.previous = previous;
    return code;
  }

  // The pixel loop. The first code is always a clear code, read without touching the data. The
  // hot loop takes what it can; this loop takes every other case: control codes, unstable
  // strings, strings at the end of a row (through the staging buffer), row changes and fills.
  Outcome DecodePixels(RowCursor& cursor) {
    started_ = true;
    const int clear = clearCode_;
    LoopState st{cursor.dst,    cursor.rowEnd, bitPosition_, bitLimit_, 0,
                 initialWidth_, nextFree_,     2 * clear,    0};
    st.mask = (uint64_t{1} << st.width) - 1;
    Outcome outcome = Outcome::Ended;

    // Moves to the next row when dst is at the end of the row; false when the frame is full.
    const auto rowDone = [&] {
      if (st.dst != st.rowEnd) return true;
      cursor.dst = st.dst;
      if (!cursor.NextRow()) {
        outcome = Outcome::Full;
        return false;
      }
      st.dst = cursor.dst;
      st.rowEnd = cursor.rowEnd;
      return true;
    };
    // Hands a string from the staging buffer to the cursor; false when the frame is full.
    const auto writeStaged = [&](size_t length) {
      cursor.dst = st.dst;
      const RowCursor::Fill f = cursor.Write(staging_.data(), length);
      if (f != RowCursor::Fill::Room) {
        outcome = f == RowCursor::Fill::Full ? Outcome::Full : Outcome::FullWithLeftover;
        return false;
      }
      st.dst = cursor.dst;
      st.rowEnd = cursor.rowEnd;
      return true;
    };
    const auto define = [&](uint8_t value) {
      Define(st.nextFree, st.widthLimit, st.width, st.mask, st.previous, value);
    };

    int code = clear;
    for (;;) {
      code = TakeCodes(st, code);
      if (code == kNeedRead) goto next_code;
      {
        Str string{0, meta_[static_cast<size_t>(code)]};
        if (Lm1(string.meta) != kUnstable) {
          string.chunk = chunk_[static_cast<size_t>(code)];
        } else {
          if (static_cast<unsigned>(code - clear) < 2) {
            if (code != clear) {
              if (!terminatorSeen_) SkipSubBlocks(stream_);
              break;
            }
            // A clear code: the table starts afresh and the next non-clear code is a value as
            // it stands, without a look-up.
            bitPosition_ = st.pos;
            ResetTable(st.nextFree);
            const int c = ReadNonClear();
            st.pos = bitPosition_;
            st.limit = bitLimit_;
            st.nextFree = clear + 2;
            st.widthLimit = 2 * clear;
            st.width = initialWidth_;
            st.mask = (uint64_t{1} << st.width) - 1;
            st.previous = c;
            if (c < 0) break;
            *st.dst++ = static_cast<uint8_t>(c & 0xFF);
            if (!rowDone()) break;
            goto next_code;
          }
          const uint32_t pm = meta_[static_cast<size_t>(st.previous)];
          if (code >= st.nextFree && Lm1(pm) != kUnstable) {
            // The string being defined (or a code beyond it): the previous string and the
            // first value of the string expanded last.
            string = Extend(Str{chunk_[static_cast<size_t>(st.previous)], pm},
                            static_cast<uint32_t>(st.previous),
                            static_cast<uint8_t>(firstValue_ & 0xFF));
          } else {
            // Not stable: the value-by-value walk, which also finds cycles.
            nextFree_ = st.nextFree;
            previous_ = st.previous;
            const size_t length = Walk(code);
            const uint8_t first = staging_[0];
            define(first);
            st.previous = code;
            firstValue_ = first;
            if (!writeStaged(length)) break;
            goto next_code;
          }
        }
        const uint32_t lm1 = Lm1(string.meta);
        if (size_t{lm1 & ~7u} + 8 <= static_cast<size_t>(st.rowEnd - st.dst)) {
          const uint8_t first = WriteInRow(st.dst, string);
          st.dst += lm1 + 1;
          define(first);
          st.previous = code;
          firstValue_ = first;
          if (!rowDone()) break;
        } else {
          WriteChunks(staging_.data(), string);
          const uint8_t first = staging_[0];
          define(first);
          st.previous = code;
          firstValue_ = first;
          if (!writeStaged(size_t{lm1} + 1)) break;
        }
      }

    next_code:
      if (st.pos + st.width < st.limit) {
        code =
            static_cast<int>((LoadLE64(buffer_.data() + (st.pos >> 3)) >> (st.pos & 7)) & st.mask);
        st.pos += st.width;
      } else {
        bitPosition_ = st.pos;
        code = ReadCodeSlow(st.width);
        st.pos = bitPosition_;
        st.limit = bitLimit_;
        if (code < 0) break;
      }
    }
    // Left for the final request.
    bitPosition_ = st.pos;
    nextFree_ = st.nextFree;
    previous_ = st.previous;
    width_ = st.width;
    return outcome;
  }

  // Writes a stable string from its chunks, the top chunk first; the top store may run up to 7
  // bytes past the string (only used on the padded staging buffer).
  void WriteChunks(uint8_t* out, Str s) const {
    uint8_t* p = out + (Lm1(s.meta) & ~7u);
    StoreLE64(p, s.chunk);
    uint32_t link = Link(s.meta);
    while (p != out) {
      p -= 8;
      StoreLE64(p, chunk_[link]);
      link = Link(meta_[link]);
    }
  }

  // Entries defined since the last clear become undefined again: prefix 0, suffix 0.
  void ResetTable(int nextFree) {
    // Their chunks stay: the walk reads an entry at nextFree or above as the value 0.
    for (int e = clearCode_ + 2; e < nextFree; ++e) meta_[static_cast<size_t>(e)] = kUnstable;
    nextFree_ = clearCode_ + 2;
    width_ = initialWidth_;
  }

  // After a clear code: codes up to the first one that is not a clear code, which becomes the
  // first value and the previous code as it stands.
  int ReadNonClear() {
    int c;
    do {
      c = ReadCode(initialWidth_);
      firstValue_ = c;
      previous_ = c;
    } while (c == clearCode_);
    return c;
  }

  // The value-by-value expansion of the table model, for strings that are not stable: pushes as
  // the stack model does (a full stack or a self-referring entry is a circular entry) until it
  // meets a stable entry, whose string comes first. Leaves the values in pixel order at the
  // start of the staging buffer and answers their number.
  size_t Walk(int code) {
    size_t count = 0;
    const auto push = [&](uint8_t v) {
      if (count == kStackSize) RaiseGIFError(gifmsg::CircularTableEntry);
      stack_[count++] = v;
    };
    if (code >= nextFree_) {
      push(static_cast<uint8_t>(firstValue_ & 0xFF));
      code = previous_;
    }
    while (Lm1(meta_[static_cast<size_t>(code)]) == kUnstable) {
      push(code >= nextFree_ ? 0 : static_cast<uint8_t>(chunk_[static_cast<size_t>(code)]));
      const int prefix = static_cast<int>(Link(meta_[static_cast<size_t>(code)]));
      if (prefix == code) RaiseGIFError(gifmsg::CircularTableEntry);
      code = prefix;
    }
    const Str head{chunk_[static_cast<size_t>(code)], meta_[static_cast<size_t>(code)]};
    const size_t headLength = size_t{Lm1(head.meta)} + 1;
    if (count + headLength > kStackSize) RaiseGIFError(gifmsg::CircularTableEntry);
    WriteChunks(staging_.data(), head);
    uint8_t* out = staging_.data() + headLength;
    for (size_t i = 0; i < count; ++i) out[i] = stack_[count - 1 - i];
    return headLength + count;
  }

  int ReadCode(int width) {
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
    // Sub-blocks too short for the code width let the position drift past the buffer (one-byte
    // sub-blocks with 12-bit codes gain 4 bits per fill); bits beyond its end read as 0.
    const int64_t byte = bitPosition_ >> 3;
    uint32_t window = 0;
    for (int k = 0; k < 3; ++k) {
      if (byte + k < kBufferSize) {
        window |= uint32_t{buffer_[static_cast<size_t>(byte + k)]} << (8 * k);
      }
    }
    const int code = static_cast<int>((window >> (bitPosition_ & 7)) & ((1u << width) - 1));
    bitPosition_ += width;
    return code;
  }

  // The request after a complete pixel loop: decodes one more code and discards its values. It
  // reads what the code needs, skips through the terminator at an end code, and raises on a
  // circular entry.
  void FinalRequest() {
    const int code = started_ ? ReadCode(width_) : clearCode_;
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
    Walk(code);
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
  const uint8_t fillByte_;    // the pre-fill value
  const uint64_t fillAbove_;  // the pre-fill value in every byte but the lowest
  // The string table: see Str for what the two fields hold.
  // Chunks are written when an entry is defined and read only for defined entries and the
  // control codes; stack and staging are written before they are read. None of them is cleared,
  // which costs a frame of an animation more than its table resets.
  std::array<uint64_t, kTableSize> chunk_;
  std::array<uint32_t, kTableSize> meta_;
  std::array<uint8_t, kStackSize> stack_;
  std::array<uint8_t, kStagingSize> staging_;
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
  auto decoder = std::make_unique<Decoder>(stream, warnings, codeSize, target.Fill);
  decoder->Run(target);
}

}  // namespace qv
