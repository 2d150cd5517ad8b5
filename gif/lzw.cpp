#include "gif/lzw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gif/blocks.h"
#include "gif/errors.h"

// The decoder keeps the reading side literal (a 258-byte buffer: the two bytes carried from the
// previous sub-block, then the latest sub-block; one length byte and at most one sub-block per
// fill, and only when a code needs bits beyond the buffer) and is free in the expansion: every
// entry whose string can no longer change stores its length and its last values in 8-byte
// chunks, so a code becomes one or a few 8-byte stores instead of a push and a pop per value.
// Entries that corrupt data links to codes not yet defined may still change or form cycles;
// those are expanded by walking the table value by value, as the stack model of the test oracle
// (tests/support/lzw_oracle.cpp, `DecodeLzwOracle`) does.

// Debug, fuzz and sanitizer builds (QUORVEL_CHECKS) check every fact of the bounds argument
// below; a release compiles the checks out.
#if !defined(NDEBUG) || defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION) || defined(QUORVEL_CHECKS)
#define LZW_CHECKS 1
#else
#define LZW_CHECKS 0
#endif

#if LZW_CHECKS
#define LZW_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::qv::LzwAssertionFailed(#condition, __LINE__))
#else
#define LZW_ASSERT(condition) static_cast<void>(0)
#endif

namespace qv {

[[noreturn, maybe_unused]] static void LzwAssertionFailed(const char* condition, int line) {
  std::fprintf(stderr, "gif/lzw.cpp:%d: assertion failed: %s\n", line, condition);
  std::abort();
}

namespace {

// Codes are unsigned; the two answers that are not codes lie far above every code.
using Code = uint32_t;
constexpr Code kRunOut = 0xFFFFFFFFu;     // no more sub-blocks or bits
constexpr Code kNeedRead = 0xFFFFFFFEu;   // the hot loop stopped before reading the next code
constexpr Code kFrameFull = 0xFFFFFFFDu;  // the hot loop filled the frame's last row

constexpr Code kTableSize = 4096;
constexpr size_t kStackSize = 8192;
constexpr size_t kBufferSize = 258;
constexpr size_t kBufferPad = 8;  // room for a 64-bit load at the last valid byte
constexpr size_t kStagingSize = kStackSize + 16;

// Why nothing leaves its array.
//
// (a) Codes and links stay below 4096. The entry point refuses code sizes above 11, so the first
//     width is at most 12 and the clear code at most 2048. The width grows only while the limit
//     is 4095 or less, and the limit doubles from 2 x the clear code, so it stops at 4096 with a
//     width of 12 at most; a code is masked (or windowed) to that width. An entry is defined
//     only at a next free code of 4095 or less, and its link is a code read before, so below
//     4096 too.
// (b) Strings fit the staging area. A stable string is its prefix's string plus one value, its
//     prefix defined before it (or the string being defined, whose prefix is the code before),
//     so the string of entry e is at most e - clear code + 1 values: at most 4095. Written from
//     its chunks it covers its length rounded up to 8, below kStagingSize. The walk pushes at
//     most kStackSize values (a full stack is a circular entry) and writes the stable head after
//     checking that head and pushes fit kStackSize; the head's top chunk overhangs by 7 at most.
// (c) Strings and their overhang fit the row. A string goes straight to the pixels only when
//     its top chunk ends at or before the end of the row (TakeCodes and TakeCode test that);
//     every other string goes through staging and RowCursor::Write, which copies exactly.
//     The overhang covers bytes past the string in the same row, which the decoder has not
//     reached yet and which therefore still hold the pre-fill value that the store writes.
// (d) The buffer index stays in the buffer. The fast read runs only when the code ends before
//     the last valid bit (bit position + width < bit limit <= 8 x 257), so its 8-byte load
//     starts at byte 256 at most and ends inside the padding. The slow read, after a fill,
//     reads only the window bytes below kBufferSize: short sub-blocks can let the position
//     drift past the buffer, and those bits read as 0. The carry reads bytes count - 2 and
//     count - 1 of the buffer, with count (2 + the sub-block's length) between 2 and 257.
// (e) Marks left by the last image: between images every entry from `marked` up is unstable
//     with link 0 and its chunk unread; an image resets only the entries from its clear code up
//     to `marked`, and an image that ends with an error leaves `marked` at 4096.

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

// How the frame stands after a step of the decoder: room for more values, full, full with values
// left over, or the data ended.
enum class Progress { Room, Full, FullWithLeftover, Ended };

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

  // Writes values through the rows; answers how the frame stands afterwards (never Ended).
  Progress Write(const uint8_t* src, size_t length) {
    while (length > 0) {
      const size_t n = std::min(length, static_cast<size_t>(rowEnd - dst));
      std::memcpy(dst, src, n);
      dst += n;
      src += n;
      length -= n;
      if (dst == rowEnd && !NextRow()) {
        return length > 0 ? Progress::FullWithLeftover : Progress::Full;
      }
    }
    return Progress::Room;
  }

  // The next pixel and the end of its row.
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
  size_t pass_ = 0;
  uint64_t y_ = 0;
};

// A string the expansion can write without walking the table value by value. A stable entry
// whose last index (length - 1, the low 16 bits of `shape`) is n stands for the string of entry
// `link` (the high 16 bits: n - n % 8 values, a multiple of 8) followed by the n % 8 + 1 values
// in the low bytes of `topChunk`; the bytes above them hold the pre-fill value, so that the chunk
// can be stored whole at the string's place. Strings of up to 8 values, nearly all of them in a
// noisy photo, are one chunk.
struct ChunkedString {
  uint64_t topChunk;
  uint32_t shape;
};

// The last index of an entry whose string may still change or never ends: undefined entries,
// the control codes and entries that corrupt data built on them. Such an entry keeps the table
// model's fields of the oracle instead: its prefix code as the link and its last value in the
// low byte of its chunk.
constexpr uint32_t kUnstable = 0xFFFF;

uint32_t LastIndex(uint32_t shape) {
  return shape & 0xFFFF;
}
Code LinkOf(uint32_t shape) {
  return shape >> 16;
}
bool IsStable(uint32_t shape) {
  return LastIndex(shape) != kUnstable;
}

// The string table and the buffers of one decode. Kept for the thread and reused by every
// image, so that an image pays only for the entries it uses; see (e) above.
struct Tables {
  std::array<uint64_t, kTableSize> topChunk;
  std::array<uint32_t, kTableSize> shape;
  std::array<uint8_t, kStackSize> stack;
  std::array<uint8_t, kStagingSize> staging;
  std::array<uint8_t, kBufferSize + kBufferPad> buffer;
  Code marked = kTableSize;  // entries from here up are unstable with link 0
  Code rootsReady = 0;       // entries below hold the single values for rootsFill
  uint8_t rootsFill = 0;
  bool inUse = false;
};

// Lends the thread's tables, or private ones while they are lent (a warning handler that
// loads another picture). Each thread has its own, so that pictures decode on many at once. Their
// arrays are not zeroed: every entry is prepared before it is read (see (e) above), and a run that
// decodes one small image touches a few of their pages.
class TablesLease {
 public:
  TablesLease() {
    static thread_local std::unique_ptr<Tables> shared;
    if (!shared) shared = std::make_unique_for_overwrite<Tables>();
    if (shared->inUse) {
      own_ = std::make_unique_for_overwrite<Tables>();
      tables_ = own_.get();
    } else {
      tables_ = shared.get();
    }
    tables_->inUse = true;
  }
  ~TablesLease() { tables_->inUse = false; }
  TablesLease(const TablesLease&) = delete;
  TablesLease& operator=(const TablesLease&) = delete;

  Tables& Get() { return *tables_; }

 private:
  std::unique_ptr<Tables> own_;
  Tables* tables_;
};

// Everything that changes while one image is decoded.
struct DecodeState {
  explicit DecodeState(const LzwTarget& target) : rows(target) {}

  RowCursor rows;
  // The bit reader, as in the oracle: the latest fill's valid bytes, the next bit and the bits.
  size_t bufferBytes = 2;
  int64_t bitPosition = 0;
  int64_t bitLimit = 0;
  bool terminatorSeen = false;
  bool started = false;  // the first code (always a clear code) has been taken
  // The code reader and the table.
  uint32_t width = 0;
  uint64_t mask = 0;
  Code nextFree = 0;  // the codes widen when it passes mask, up to 12 bits
  Code previous = 0;
  uint8_t firstValue = 0;  // of the string expanded last, as its low 8 bits
};

// The string table, reached through the tables' address (its arrays lie at fixed offsets from it,
// so one register serves them and the buffer), and the pre-fill value as plain values. The hot
// loop keeps a copy in locals: its 8-byte stores into the pixels may alias any memory, and would
// otherwise make it reload them after every store.
struct StringTable {
  Tables* t;
  uint64_t fillAll;  // the pre-fill value in every byte

  uint8_t Fill() const { return static_cast<uint8_t>(fillAll); }
  uint64_t FillAbove() const { return fillAll & ~uint64_t{0xFF}; }

  // The string of stable entry `prefix` (whose fields are p) followed by value.
  ChunkedString Extend(ChunkedString p, Code prefix, uint8_t value) const {
    const uint32_t shape = p.shape + 1;  // the last index + 1, the link kept
    const uint32_t slot = shape & 7;
    if (slot != 0) [[likely]] {
      return {p.topChunk ^ (((fillAll ^ value) & 0xFF) << (8 * slot)), shape};
    }
    return {value | FillAbove(), LastIndex(shape) | (prefix << 16)};
  }

  // Defines entry nextFree (while the table has room) as the string of previous followed by
  // value, and widens the codes when it is due; answers whether it did.
  [[gnu::always_inline]] bool Define(Code& nextFree, uint32_t& width, uint64_t& mask, Code previous,
                                     uint8_t value) const {
    if (nextFree > kTableSize - 1) return false;
    LZW_ASSERT(previous < kTableSize);
    const uint32_t previousShape = t->shape[previous];
    if (IsStable(previousShape)) [[likely]] {
      const uint32_t shape = previousShape + 1;
      const uint32_t slot = shape & 7;
      if (slot != 0) [[likely]] {
        // The previous chunk with value in its next byte, which holds the pre-fill value: a copy
        // and a byte store, no shifts.
        t->topChunk[nextFree] = t->topChunk[previous];
        const uint32_t byte = std::endian::native == std::endian::little ? slot : 7 - slot;
        reinterpret_cast<uint8_t*>(&t->topChunk[nextFree])[byte] = value;
        t->shape[nextFree] = shape;
      } else {
        const ChunkedString s = Extend({t->topChunk[previous], previousShape}, previous, value);
        LZW_ASSERT(LastIndex(s.shape) < kTableSize);
        t->topChunk[nextFree] = s.topChunk;
        t->shape[nextFree] = s.shape;
      }
    } else {
      t->topChunk[nextFree] = value;
      t->shape[nextFree] = kUnstable | (previous << 16);
    }
    ++nextFree;
    if (nextFree > mask && mask != kTableSize - 1) [[unlikely]] {
      ++width;
      mask = mask * 2 + 1;
      LZW_ASSERT(width <= 12);
      return true;
    }
    return false;
  }

  // The string of a code the hot loop or TakeCode can write from chunks: a stable entry, or the
  // string being defined (or a code beyond it) on a stable previous string, which is the
  // previous string and the first value of the string expanded last. False for the others.
  [[gnu::always_inline]] bool ChunkedStringOf(Code code, Code nextFree, Code previous,
                                              uint8_t firstValue, ChunkedString& string) const {
    const uint32_t shape = t->shape[code];
    if (IsStable(shape)) [[likely]] {
      string = {t->topChunk[code], shape};
      return true;
    }
    // The control codes are below nextFree.
    if (code < nextFree) return false;
    const uint32_t previousShape = t->shape[previous];
    if (!IsStable(previousShape)) return false;
    string = Extend({t->topChunk[previous], previousShape}, previous, firstValue);
    return true;
  }

  // Writes a stable string whose top chunk fits in the row at dst, the top chunk first; the
  // bytes it covers past the string get the pre-fill value, which they hold already (c).
  // Answers the string's first value.
  [[gnu::always_inline]] uint8_t WriteInRow(uint8_t* dst, [[maybe_unused]] const uint8_t* rowEnd,
                                            ChunkedString s) const {
    uint8_t* out = dst + (LastIndex(s.shape) & ~7u);
    LZW_ASSERT(out + 8 <= rowEnd);
#if LZW_CHECKS
    for (uint8_t* p = dst + LastIndex(s.shape) + 1; p < out + 8; ++p) LZW_ASSERT(*p == Fill());
#endif
    StoreLE64(out, s.topChunk);
    if (out == dst) return static_cast<uint8_t>(s.topChunk);
    Code link = LinkOf(s.shape);
    uint64_t chunk;
    do {
      out -= 8;
      LZW_ASSERT(link < kTableSize && IsStable(t->shape[link]));
      chunk = t->topChunk[link];
      StoreLE64(out, chunk);
      link = LinkOf(t->shape[link]);
    } while (out != dst);
    return static_cast<uint8_t>(chunk);
  }

  // Writes a stable string from its chunks, the top chunk first; the top store may run up to 7
  // bytes past the string (only used on the padded staging area).
  void WriteChunks(uint8_t* out, [[maybe_unused]] const uint8_t* end, ChunkedString s) const {
    LZW_ASSERT(out + (LastIndex(s.shape) & ~7u) + 8 <= end);
    uint8_t* p = out + (LastIndex(s.shape) & ~7u);
    StoreLE64(p, s.topChunk);
    Code link = LinkOf(s.shape);
    while (p != out) {
      p -= 8;
      LZW_ASSERT(link < kTableSize);
      StoreLE64(p, t->topChunk[link]);
      link = LinkOf(t->shape[link]);
    }
  }
};

class Decoder {
 public:
  Decoder(TStream& stream, LzwWarningSink& warnings, Tables& tables, uint32_t initialCodeSize,
          const LzwTarget& target)
      : stream_(stream),
        warnings_(warnings),
        tables_(tables),
        initialWidth_(initialCodeSize + 1),
        clearCode_(Code{1} << initialCodeSize),
        endCode_(clearCode_ + 1),
        fillByte_(target.Fill),
        strings_{&tables, uint64_t{target.Fill} * 0x0101010101010101u},
        state_(target) {
    LZW_ASSERT(initialCodeSize <= 11);
    PrepareTables();
    std::memset(tables_.buffer.data(), 0, tables_.buffer.size());
    state_.nextFree = clearCode_ + 2;
    SetWidth(initialWidth_);
  }

  // Decodes the image; on a normal end the tables are left marked only where this image wrote.
  void Run() {
    Progress progress = Progress::Full;
    if (!state_.rows.Empty()) progress = DecodePixels();
    if (progress == Progress::Full) FinalRequest();
    tables_.marked = std::max(state_.nextFree, clearCode_ + 2);
  }

 private:
  // The entries the last image left marked become unstable again, and the single values get
  // their chunks (the pre-fill value above them); the control codes read as the value 0.
  void PrepareTables() {
    if (tables_.rootsFill != fillByte_) tables_.rootsReady = 0;
    // Bounds in locals: the stores could alias them, which would keep the fill from vectorising.
    const Code marked = tables_.marked;
    if (marked > clearCode_)
      std::fill(&tables_.shape[clearCode_], tables_.shape.data() + marked, kUnstable);
    for (Code e = tables_.rootsReady; e < clearCode_; ++e) {
      tables_.topChunk[e] = (e & 0xFF) | strings_.FillAbove();
      tables_.shape[e] = 0;
    }
    tables_.topChunk[clearCode_] = 0;
    tables_.topChunk[endCode_] = 0;
    tables_.rootsReady = clearCode_;
    tables_.rootsFill = fillByte_;
    tables_.marked = kTableSize;  // until the image ends normally
  }

  void SetWidth(uint32_t width) {
    LZW_ASSERT(width <= 12);
    state_.width = width;
    state_.mask = (uint64_t{1} << width) - 1;
  }

  // The hot loop: takes `code` and the codes after it as long as each one's string can be
  // written from chunks, ends before the end of its row with room for its top chunk, and the
  // next code lies in the buffer before its last valid bit. Answers the first code it did not
  // take, or kNeedRead when the next code is to be read by NextCode. The state lives in locals
  // here and nothing is called, so it stays in registers.
  Code TakeCodes(Code code) {
    return fillByte_ == 0 ? TakeCodesWithFill<true>(code) : TakeCodesWithFill<false>(code);
  }

  // kZeroFill: the pre-fill value is 0 (the usual case), a constant of the loop.
  template <bool kZeroFill>
  [[gnu::noinline]] Code TakeCodesWithFill(Code code) {
    uint8_t* dst = state_.rows.dst;
    // A top chunk stored below this address ends before the end of the row, 8 bytes after it
    // (integers: a row of fewer than 8 values would put it before the row). The end itself is
    // not kept apart: one register less in the loop.
    uintptr_t chunkEnd = reinterpret_cast<uintptr_t>(state_.rows.rowEnd) - 8;
    const auto rowEnd = [&chunkEnd] { return reinterpret_cast<const uint8_t*>(chunkEnd + 8); };
    int64_t pos = state_.bitPosition;
    // The next code lies before the last valid bit while pos is below this.
    int64_t readEnd = state_.bitLimit - state_.width;
    uint64_t mask = state_.mask;
    uint32_t width = state_.width;
    Code nextFree = state_.nextFree;
    Code previous = state_.previous;
    uint8_t firstValue = state_.firstValue;
    StringTable table = strings_;
    if constexpr (kZeroFill) table.fillAll = 0;
    for (;;) {
      LZW_ASSERT(code < kTableSize);
      ChunkedString string;
      if (!table.ChunkedStringOf(code, nextFree, previous, firstValue, string)) break;
      const uint32_t lastIndex = LastIndex(string.shape);
      uint8_t first;
      // A string whose top chunk ends before the end of the row ends before it too: the row
      // goes on after it.
      if (reinterpret_cast<uintptr_t>(dst + (lastIndex & ~7u)) < chunkEnd) [[likely]] {
        first = table.WriteInRow(dst, rowEnd(), string);
        dst += lastIndex + 1;
        if (table.Define(nextFree, width, mask, previous, first)) [[unlikely]] {
          readEnd = state_.bitLimit - width;
        }
      } else {
        // Near the end of the row the top chunk would overhang it. A one-chunk string that fits
        // goes in value by value (narrow rows, interlaced ones above all, meet this every few
        // codes); longer strings and those that cross the row end go to TakeCode.
        const auto room = static_cast<size_t>(rowEnd() - dst);
        if (lastIndex >= 8 || lastIndex >= room) break;
        uint64_t chunk = string.topChunk;
        first = static_cast<uint8_t>(chunk);
        for (uint32_t i = 0; i <= lastIndex; ++i, chunk >>= 8) dst[i] = static_cast<uint8_t>(chunk);
        dst += lastIndex + 1;
        if (table.Define(nextFree, width, mask, previous, first)) readEnd = state_.bitLimit - width;
        if (dst == rowEnd()) {
          // The row is done: on to the next one, or out when the frame is full, before the next
          // code is read (the final request reads it).
          state_.rows.dst = dst;
          if (!state_.rows.NextRow()) {
            previous = code;
            firstValue = first;
            code = kFrameFull;
            break;
          }
          dst = state_.rows.dst;
          chunkEnd = reinterpret_cast<uintptr_t>(state_.rows.rowEnd) - 8;
        }
      }
      previous = code;
      firstValue = first;
      if (pos >= readEnd) [[unlikely]] {
        code = kNeedRead;
        break;
      }
      LZW_ASSERT(static_cast<size_t>(pos >> 3) + 8 <= tables_.buffer.size());
      code = static_cast<Code>(
          (LoadLE64(&table.t->buffer[static_cast<size_t>(pos >> 3)]) >> (pos & 7)) & mask);
      pos += width;
    }
    state_.rows.dst = dst;
    state_.bitPosition = pos;
    state_.mask = mask;
    state_.width = width;
    state_.nextFree = nextFree;
    state_.previous = previous;
    state_.firstValue = firstValue;
    return code;
  }

  // The pixel loop. The first code is always a clear code, read without touching the data. The
  // hot loop takes what it can; TakeCode takes every other case.
  Progress DecodePixels() {
    state_.started = true;
    Code code = clearCode_;
    for (;;) {
      code = TakeCodes(code);
      if (code == kFrameFull) return Progress::Full;
      if (code != kNeedRead) {
        const Progress progress = TakeCode(code);
        if (progress != Progress::Room) return progress;
      }
      code = NextCode();
      if (code == kRunOut) return Progress::Ended;
    }
  }

  // One code the hot loop left: a control code, a string that crosses the end of its row (it
  // goes through the staging area), or one that has to be walked value by value.
  Progress TakeCode(Code code) {
    LZW_ASSERT(code < kTableSize);
    if (code == endCode_) {
      if (!state_.terminatorSeen) SkipSubBlocksQuietly(stream_);
      return Progress::Ended;
    }
    if (code == clearCode_) return TakeClear();
    ChunkedString string;
    if (!strings_.ChunkedStringOf(code, state_.nextFree, state_.previous, state_.firstValue,
                                  string)) {
      return TakeWalked(code);
    }
    const uint32_t lastIndex = LastIndex(string.shape);
    RowCursor& rows = state_.rows;
    if (size_t{lastIndex & ~7u} + 8 <= static_cast<size_t>(rows.rowEnd - rows.dst)) {
      const uint8_t first = strings_.WriteInRow(rows.dst, rows.rowEnd, string);
      rows.dst += lastIndex + 1;
      Defined(code, first);
      return RowDone();
    }
    WriteChunks(tables_.staging.data(), string);
    Defined(code, tables_.staging[0]);
    return WriteStaged(size_t{lastIndex} + 1);
  }

  void WriteChunks(uint8_t* out, ChunkedString s) const {
    strings_.WriteChunks(out, tables_.staging.data() + kStagingSize, s);
  }

  // A clear code: the table starts afresh and the next non-clear code is a value as it stands,
  // without a look-up.
  Progress TakeClear() {
    ResetTable();
    const Code c = ReadNonClear();
    if (c == kRunOut) return Progress::Ended;
    *state_.rows.dst++ = static_cast<uint8_t>(c & 0xFF);
    return RowDone();
  }

  // A string that is not stable: the value-by-value walk, which also finds cycles.
  Progress TakeWalked(Code code) {
    const size_t length = Walk(code);
    Defined(code, tables_.staging[0]);
    return WriteStaged(length);
  }

  // After a string with this first value: the entry it defines, and the code as the previous.
  void Defined(Code code, uint8_t first) {
    strings_.Define(state_.nextFree, state_.width, state_.mask, state_.previous, first);
    state_.previous = code;
    state_.firstValue = first;
  }

  // Moves to the next row when the row is done.
  Progress RowDone() {
    RowCursor& rows = state_.rows;
    if (rows.dst != rows.rowEnd || rows.NextRow()) return Progress::Room;
    return Progress::Full;
  }

  // Hands a string from the staging area to the rows.
  Progress WriteStaged(size_t length) {
    LZW_ASSERT(length <= kStackSize);
    return state_.rows.Write(tables_.staging.data(), length);
  }

  // Entries defined since the last clear become undefined again: prefix 0, suffix 0. Their
  // chunks stay: the walk reads an entry at nextFree or above as the value 0.
  void ResetTable() {
    const Code nextFree = state_.nextFree;
    if (nextFree > clearCode_ + 2) {
      std::fill(&tables_.shape[clearCode_ + 2], tables_.shape.data() + nextFree, kUnstable);
    }
    state_.nextFree = clearCode_ + 2;
    SetWidth(initialWidth_);
  }

  // After a clear code: codes up to the first one that is not a clear code, which becomes the
  // first value and the previous code as it stands.
  Code ReadNonClear() {
    Code c;
    do {
      c = ReadCode(initialWidth_);
      state_.firstValue = static_cast<uint8_t>(c & 0xFF);
      state_.previous = c;
    } while (c == clearCode_);
    return c;
  }

  // The value-by-value expansion of the table model, for strings that are not stable: pushes as
  // the stack model does (a full stack or a self-referring entry is a circular entry) until it
  // meets a stable entry, whose string comes first. Leaves the values in pixel order at the
  // start of the staging area and answers their number.
  size_t Walk(Code code) {
    size_t count = 0;
    const auto push = [&](uint8_t v) {
      if (count == kStackSize) RaiseGIFError(gifmsg::CircularTableEntry);
      tables_.stack[count++] = v;
    };
    if (code >= state_.nextFree) {
      push(state_.firstValue);
      code = state_.previous;
    }
    LZW_ASSERT(code < kTableSize);
    while (!IsStable(tables_.shape[code])) {
      push(code >= state_.nextFree ? 0 : static_cast<uint8_t>(tables_.topChunk[code]));
      const Code prefix = LinkOf(tables_.shape[code]);
      if (prefix == code) RaiseGIFError(gifmsg::CircularTableEntry);
      code = prefix;
      LZW_ASSERT(code < kTableSize);
    }
    const ChunkedString head{tables_.topChunk[code], tables_.shape[code]};
    const size_t headLength = size_t{LastIndex(head.shape)} + 1;
    if (count + headLength > kStackSize) RaiseGIFError(gifmsg::CircularTableEntry);
    WriteChunks(tables_.staging.data(), head);
    uint8_t* out = tables_.staging.data() + headLength;
    for (size_t i = 0; i < count; ++i) out[i] = tables_.stack[count - 1 - i];
    return headLength + count;
  }

  // The next code at the current width: from the buffer while it lies before the last valid
  // bit, else through a fill.
  Code NextCode() { return ReadCode(state_.width); }

  Code ReadCode(uint32_t width) {
    const int64_t pos = state_.bitPosition;
    if (pos + width < state_.bitLimit) {
      LZW_ASSERT(static_cast<size_t>(pos >> 3) + 8 <= tables_.buffer.size());
      state_.bitPosition += width;
      return static_cast<Code>((LoadLE64(tables_.buffer.data() + (pos >> 3)) >> (pos & 7)) &
                               ((uint64_t{1} << width) - 1));
    }
    return ReadCodeSlow(width);
  }

  // A code that reaches the last valid bit or beyond: fills first (exactly one length byte and
  // at most one sub-block), then takes the code from the window, stale bytes included.
  Code ReadCodeSlow(uint32_t width) {
    if (state_.bitPosition + width >= state_.bitLimit) {
      if (state_.terminatorSeen) {
        if (state_.bitPosition >= state_.bitLimit) warnings_.Warning(gifmsg::BitBufferUnderrun);
        return kRunOut;
      }
      LZW_ASSERT(state_.bufferBytes >= 2 && state_.bufferBytes <= kBufferSize - 1);
      tables_.buffer[0] = tables_.buffer[state_.bufferBytes - 2];
      tables_.buffer[1] = tables_.buffer[state_.bufferBytes - 1];
      uint8_t length = 0;
      if (!ReadByteOrEnd(stream_, length)) return kRunOut;
      size_t n = length;
      if (n == 0) {
        state_.terminatorSeen = true;
      } else {
        const int64_t left = stream_.Size() - stream_.Position();
        if (left < length) {
          warnings_.Warning(gifmsg::PrematureEOF);
          n = left > 0 ? static_cast<size_t>(left) : 0;
        }
        if (n != 0) ReadExact(stream_, tables_.buffer.data() + 2, static_cast<int64_t>(n));
      }
      state_.bufferBytes = n + 2;
      state_.bitPosition = state_.bitPosition - state_.bitLimit + 16;
      state_.bitLimit = static_cast<int64_t>(8 * state_.bufferBytes);
    }
    // Sub-blocks too short for the code width let the position drift past the buffer (one-byte
    // sub-blocks with 12-bit codes gain 4 bits per fill); bits beyond its end read as 0.
    const auto byte = static_cast<size_t>(state_.bitPosition >> 3);
    uint32_t window = 0;
    for (size_t k = 0; k < 3; ++k) {
      if (byte + k < kBufferSize) window |= uint32_t{tables_.buffer[byte + k]} << (8 * k);
    }
    const Code code = (window >> (state_.bitPosition & 7)) & ((1u << width) - 1);
    state_.bitPosition += width;
    return code;
  }

  // The request after a complete pixel loop: decodes one more code and discards its values. It
  // reads what the code needs, skips through the terminator at an end code, and raises on a
  // circular entry.
  void FinalRequest() {
    const Code code = state_.started ? ReadCode(state_.width) : clearCode_;
    if (code == kRunOut) return;
    if (code == clearCode_) {
      ResetTable();
      ReadNonClear();
      return;
    }
    if (code == endCode_) {
      if (!state_.terminatorSeen) SkipSubBlocksQuietly(stream_);
      return;
    }
    Walk(code);
  }

  TStream& stream_;
  LzwWarningSink& warnings_;
  Tables& tables_;
  const uint32_t initialWidth_;
  const Code clearCode_;
  const Code endCode_;
  const uint8_t fillByte_;  // the pre-fill value
  const StringTable strings_;
  DecodeState state_;
};

}  // namespace

void DecodeLzw(TStream& stream, const LzwTarget& target, LzwWarningSink& warnings) {
  uint8_t codeSize = 0;
  if (!ReadByteOrEnd(stream, codeSize)) return;
  if (codeSize >= 12) {
    // Codes of 13 bits or more do not fit the 4096-entry table: the data is stepped over.
    SkipSubBlocksQuietly(stream);
    return;
  }
  TablesLease lease;
  Decoder(stream, warnings, lease.Get(), codeSize, target).Run();
}

}  // namespace qv
