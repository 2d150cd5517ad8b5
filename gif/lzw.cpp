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
// fill, and only when a code needs bits beyond the buffer) and is free in the expansion. The
// values go into the frame in the order the data gives them, as one run (an interlaced frame's
// rows move to their places when the image ends). Every entry whose string can no longer change
// stores its length and its last values in 8-byte chunks, so a string of up to 8 values (nearly
// every one of a photo) is one 8-byte store; a longer one is copied in 16-byte pieces from where
// it already lies in the frame, one piece of the same string written before (where the previous
// code's string was written, one value longer), instead of a push and a pop per value. Entries
// that corrupt data links to codes not yet defined may still change or form cycles; those are
// expanded by walking the table value by value, as the stack model of the test oracle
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
using Code = size_t;
constexpr Code kRunOut = 0xFFFFFFFFu;    // no more sub-blocks or bits
constexpr Code kNeedRead = 0xFFFFFFFEu;  // the hot loop stopped before reading the next code

constexpr Code kTableSize = 4096;
constexpr size_t kStackSize = 8192;
constexpr size_t kBufferSize = 258;
constexpr size_t kBufferPad = 8;  // room for a 64-bit load at the last valid byte
constexpr size_t kStagingSize = kStackSize + 16;
constexpr size_t kPiece = 16;          // a long string's copy unit: one vector register
constexpr uint32_t kMaxWidth = 65535;  // a GIF's sizes are 16-bit
constexpr uint32_t kMaxHeight = 65535;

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
// (c) Stores stay in the buffer. A string goes straight into the frame only when it ends before
//     the frame's end and the bytes its stores overhang are still in the buffer (the frame and
//     its slack; TakeCodes tests both): 7 past a string written as one chunk, 15 past one
//     copied in pieces. A long string's source is where it was written before (an entry's string
//     lies where the previous code's string was written, one value longer), so it ends at most one
//     value into the string written after that one, before the place being written; the pieces
//     read at most 15 bytes past it. Every other string goes through staging and
//     FrameOutput::Write, which copies exactly. Bytes written past a string are written again by
//     the strings after it or by the fill that ends the image.
// (d) The buffer index stays in the buffer. The fast read runs only when the code ends before
//     the last valid bit (bit position + width < bit limit <= 8 x 257), so its 8-byte load
//     starts at byte 256 at most and ends inside the padding. The slow read, after a fill,
//     reads only the window bytes below kBufferSize: short sub-blocks can let the position
//     drift past the buffer, and those bits read as 0. The carry reads bytes count - 2 and
//     count - 1 of the buffer, with count (2 + the sub-block's length) between 2 and 257.
// (e) Marks left by the last image: between images every entry from `marked` up is unstable
//     with link 0 and its chunk unread; an image resets only the entries from its clear code up
//     to `marked`, and an image that ends with an error leaves `marked` at 4096. So every stable
//     entry above the single values was defined by this image, and its source is a place in
//     this image's frame.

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

// A string the expansion can write without walking the table value by value. A stable entry
// whose last index (length - 1, the low 16 bits of `shape`) is n stands for the string of entry
// `link` (the high 16 bits: n - n % 8 values, a multiple of 8) followed by the n % 8 + 1 values
// in the low bytes of `topChunk`; the bytes above them are 0. Strings of up to 8 values, nearly
// all of them in a noisy photo, are one chunk. The `source` of an entry of 8 values or more is
// the place of its string's first value in the frame, for the copy of strings longer than a
// chunk.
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
  std::array<uint32_t, kTableSize> source;
  std::array<uint8_t, kStackSize> stack;
  std::array<uint8_t, kStagingSize> staging;
  std::array<uint8_t, kBufferSize + kBufferPad> buffer;
  Code marked = kTableSize;  // entries from here up are unstable with link 0
  Code rootsReady = 0;       // entries below hold the single values
  bool inUse = false;
};

// For putting an interlaced frame's rows in place: one row held aside, the rows done. Apart from
// the tables, which then stay below the heap's threshold for a mapping of their own (a run that
// decodes one small picture pays no system call for them), and made at the thread's first
// interlaced frame. Only the end of a frame uses them, with nothing called meanwhile, so one set a
// thread serves also a picture loaded by a warning handler while another decodes.
struct RowBuffers {
  std::array<uint8_t, kMaxWidth> heldRow;
  std::array<uint64_t, (kMaxHeight + 63) / 64> rowsDone;
};

RowBuffers& ThreadRowBuffers() {
  static thread_local std::unique_ptr<RowBuffers> buffers;
  if (!buffers) buffers = std::make_unique_for_overwrite<RowBuffers>();
  return *buffers;
}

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

// Where the values go: the frame's pixels as one run in data order. What the decoder does not
// reach gets the pre-fill value when the image ends, and an interlaced frame's rows then move
// from data order to their places.
class FrameOutput {
 public:
  explicit FrameOutput(const LzwTarget& target) : target_(target) {
    const uint64_t count = uint64_t{target.Width} * target.Height;
    if (count == 0 || target.Pixels == nullptr) return;
    begin = target.Pixels;
    dst = begin;
    end = begin + count;
    slack = target.Slack;
  }

  bool Empty() const { return begin == nullptr; }

  // Writes values; answers how the frame stands afterwards (never Ended).
  Progress Write(const uint8_t* src, size_t length) {
    const auto room = static_cast<size_t>(end - dst);
    if (length < room) {
      std::memcpy(dst, src, length);
      dst += length;
      return Progress::Room;
    }
    std::memcpy(dst, src, room);
    dst = end;
    return length > room ? Progress::FullWithLeftover : Progress::Full;
  }

  // The pre-fill value where the decoder did not reach, then the rows in place. `rows` may be
  // null only when nothing was written.
  void Finish(RowBuffers* rows) {
    if (Empty()) return;
    std::memset(dst, target_.Fill, static_cast<size_t>(end - dst));
    if (target_.Interlaced && dst != begin) {
      LZW_ASSERT(rows != nullptr);
      PutRowsInPlace(*rows);
    }
    dst = end;
  }

  // The frame, the next value's place, the end of the frame and the bytes after it that may be
  // overwritten.
  uint8_t* begin = nullptr;
  uint8_t* dst = nullptr;
  uint8_t* end = nullptr;
  uint32_t slack = 0;

 private:
  // Data row k belongs at the k-th row of the interlace order (every 8th row from 0, every 8th
  // from 4, every 4th from 2, every 2nd from 1). The moves follow the permutation's cycles, each
  // with one row held aside, so every row moves once.
  void PutRowsInPlace(RowBuffers& rows) {
    const uint64_t width = target_.Width;
    const uint64_t height = target_.Height;
    LZW_ASSERT(width <= kMaxWidth && height <= kMaxHeight);
    const uint64_t pass1 = (height + 7) / 8;
    const uint64_t pass2 = pass1 + (height + 3) / 8;
    const uint64_t pass3 = pass2 + (height + 1) / 4;
    // The data row that belongs at row y.
    const auto dataRow = [&](uint64_t y) {
      if (y % 8 == 0) return y / 8;
      if (y % 8 == 4) return pass1 + y / 8;
      if (y % 4 == 2) return pass2 + y / 4;
      return pass3 + y / 2;
    };
    const auto row = [&](uint64_t y) { return begin + y * width; };
    uint64_t* done = rows.rowsDone.data();
    std::fill_n(done, (height + 63) / 64, uint64_t{0});
    for (uint64_t start = 0; start < height; ++start) {
      if ((done[start / 64] >> (start % 64) & 1) != 0) continue;
      uint64_t y = start;
      uint64_t from = dataRow(y);
      if (from == y) continue;
      std::memcpy(rows.heldRow.data(), row(start), width);
      for (;;) {
        done[y / 64] |= uint64_t{1} << (y % 64);
        if (from == start) {
          std::memcpy(row(y), rows.heldRow.data(), width);
          break;
        }
        std::memcpy(row(y), row(from), width);
        y = from;
        from = dataRow(y);
      }
    }
  }

  const LzwTarget& target_;
};

// Copies a string of more than a chunk from its source in the frame to `at`, in 16-byte pieces:
// up to 15 bytes past the string are overwritten (c).
[[gnu::always_inline]] inline void CopyInFrame(uint8_t* at, const uint8_t* source,
                                               uint32_t length) {
  const uint8_t* const stop = at + length;
  do {
    // Through a register: the source may overlap the place (bytes the string does not use).
    uint8_t piece[kPiece];
    std::memcpy(piece, source, kPiece);
    std::memcpy(at, piece, kPiece);
    at += kPiece;
    source += kPiece;
  } while (at < stop);
}

// Everything that changes while one image is decoded besides the frame.
struct DecodeState {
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
// so one register serves them and the buffer). The hot loop keeps a copy in a local: its stores
// into the pixels may alias any memory, and would otherwise make it reload it after every store.
struct StringTable {
  Tables* t;

  // The string of stable entry `prefix` (whose fields are p) followed by value.
  ChunkedString Extend(ChunkedString p, Code prefix, uint8_t value) const {
    const uint32_t shape = p.shape + 1;  // the last index + 1, the link kept
    if ((shape & 7) != 0) [[likely]] {
      // The value's byte in the chunk: (shape & 7) * 8, as the shift takes its count modulo 64.
      return {p.topChunk | uint64_t{value} << ((shape * 8) & 63), shape};
    }
    return {value, LastIndex(shape) | static_cast<uint32_t>(prefix << 16)};
  }

  // Defines entry nextFree (while the table has room) as the string of previous followed by
  // value, which starts the string written at `at` in the frame, right after previous's; widens
  // the codes when it is due and answers whether it did.
  bool Define(Code& nextFree, uint32_t& width, uint64_t& mask, Code previous, const uint8_t* frame,
              const uint8_t* at, uint8_t value) const {
    return DefineAfter(nextFree, width, mask, previous, {t->topChunk[previous], t->shape[previous]},
                       frame, at, value);
  }

  // The same with previous's fields at hand (p): the hot loop reads them once for the string and
  // the entry. The entry is written whole, one 8-byte store, so that a run of codes, each the
  // string just defined, reads it back from the store instead of waiting for a byte stored into
  // it.
  [[gnu::always_inline]] bool DefineAfter(Code& nextFree, uint32_t& width, uint64_t& mask,
                                          Code previous, ChunkedString p, const uint8_t* frame,
                                          const uint8_t* at, uint8_t value) const {
    // Below the last code of this width the table has room and the codes keep their width: one
    // test for both.
    if (nextFree >= mask) [[unlikely]]
      return DefineAtLimit(nextFree, width, mask, previous, p, frame, at, value);
    DefineEntry(nextFree++, previous, p, frame, at, value);
    return false;
  }

  // The same from the last code of a width on, where the codes widen after it or the table is
  // full.
  [[gnu::always_inline]] bool DefineAtLimit(Code& nextFree, uint32_t& width, uint64_t& mask,
                                            Code previous, ChunkedString p, const uint8_t* frame,
                                            const uint8_t* at, uint8_t value) const {
    if (nextFree > kTableSize - 1) return false;
    DefineEntry(nextFree++, previous, p, frame, at, value);
    if (nextFree > mask && mask != kTableSize - 1) {
      ++width;
      mask = mask * 2 + 1;
      LZW_ASSERT(width <= 12);
      return true;
    }
    return false;
  }

  [[gnu::always_inline]] void DefineEntry(Code entry, Code previous, ChunkedString p,
                                          const uint8_t* frame, const uint8_t* at,
                                          uint8_t value) const {
    LZW_ASSERT(previous < kTableSize && entry < kTableSize);
    // One test for the usual case, a short stable previous string; an unstable one has the
    // highest last index.
    if (LastIndex(p.shape) >= 6) [[unlikely]] {
      if (!IsStable(p.shape)) {
        t->topChunk[entry] = value;
        t->shape[entry] = kUnstable | static_cast<uint32_t>(previous << 16);
        return;
      }
      // Strings longer than a chunk are copied from the frame, those being defined from their
      // previous string's place: a string of 8 values or more keeps its place.
      t->source[entry] = static_cast<uint32_t>(at - frame) - LastIndex(p.shape) - 1;
    }
    const ChunkedString s = Extend(p, previous, value);
    LZW_ASSERT(LastIndex(s.shape) < kTableSize);
    t->topChunk[entry] = s.topChunk;
    t->shape[entry] = s.shape;
  }

  // The string of a code TakeCode can write from chunks: a stable entry, or the string being
  // defined (or a code beyond it) on a stable previous string, which is the previous string and
  // the first value of the string expanded last. False for the others.
  bool ChunkedStringOf(Code code, Code nextFree, Code previous, uint8_t firstValue,
                       ChunkedString& string) const {
    const uint32_t shape = t->shape[code];
    if (IsStable(shape)) [[likely]] {
      string = {t->topChunk[code], shape};
      return true;
    }
    // The control codes are below nextFree.
    if (code < nextFree) return false;
    const ChunkedString p{t->topChunk[previous], t->shape[previous]};
    if (!IsStable(p.shape)) return false;
    string = Extend(p, previous, firstValue);
    return true;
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
          FrameOutput& out)
      : stream_(stream),
        warnings_(warnings),
        tables_(tables),
        initialWidth_(initialCodeSize + 1),
        clearCode_(Code{1} << initialCodeSize),
        endCode_(clearCode_ + 1),
        out_(out),
        strings_{&tables} {
    LZW_ASSERT(initialCodeSize <= 11);
    PrepareTables();
    std::memset(tables_.buffer.data(), 0, tables_.buffer.size());
    state_.nextFree = clearCode_ + 2;
    SetWidth(initialWidth_);
  }

  // Decodes the image; on a normal end the tables are left marked only where this image wrote.
  void Run() {
    Progress progress = Progress::Full;
    if (!out_.Empty()) progress = DecodePixels();
    if (progress == Progress::Full) FinalRequest();
    tables_.marked = std::max(state_.nextFree, clearCode_ + 2);
  }

 private:
  // The entries the last image left marked become unstable again, and the single values get
  // their chunks; the control codes read as the value 0.
  void PrepareTables() {
    // Bounds in locals: the stores could alias them, which would keep the fill from vectorising.
    const Code marked = tables_.marked;
    if (marked > clearCode_)
      std::fill(&tables_.shape[clearCode_], tables_.shape.data() + marked, kUnstable);
    for (Code e = tables_.rootsReady; e < clearCode_; ++e) {
      tables_.topChunk[e] = e & 0xFF;
      tables_.shape[e] = 0;
    }
    tables_.topChunk[clearCode_] = 0;
    tables_.topChunk[endCode_] = 0;
    tables_.rootsReady = clearCode_;
    tables_.marked = kTableSize;  // until the image ends normally
  }

  void SetWidth(uint32_t width) {
    LZW_ASSERT(width <= 12);
    state_.width = width;
    state_.mask = (uint64_t{1} << width) - 1;
  }

  // The hot loop: takes `code` and the codes after it as long as each one's string can be
  // written from chunks or copied from the frame, ends before the end of the frame with room for
  // its stores' overhang, and the next code lies in the buffer before its last valid bit.
  // Answers the first code it did not take, or kNeedRead when the next code is to be read by
  // NextCode. The state lives in locals here and nothing is called, so it stays in registers.
  [[gnu::noinline]] Code TakeCodes(Code code) {
    uint8_t* const frame = out_.begin;
    uint8_t* dst = out_.dst;
    // A string whose last value lies below these addresses ends before the frame's end, and its
    // stores' overhang stays in the slack or else in the frame: up to 7 bytes for one chunk, up
    // to 15 for pieces (integers: a frame of fewer than 16 values puts them before the frame).
    const uintptr_t chunkEnd = reinterpret_cast<uintptr_t>(out_.end) - (out_.slack >= 8 ? 1 : 8);
    const uintptr_t pieceEnd =
        reinterpret_cast<uintptr_t>(out_.end) - (out_.slack >= kPiece ? 1 : kPiece);
    int64_t pos = state_.bitPosition;
    // The next code lies before the last valid bit while pos is below this.
    int64_t readEnd = state_.bitLimit - state_.width;
    uint64_t mask = state_.mask;
    uint32_t width = state_.width;
    Code nextFree = state_.nextFree;
    Code previous = state_.previous;
    uint8_t firstValue = state_.firstValue;
    const StringTable table = strings_;
    for (;;) {
      LZW_ASSERT(code < kTableSize);
      // Read back from the table: values kept from the code before would not stay in registers.
      // The entry was written whole (one 8-byte store), so the read gets it from the store.
      const ChunkedString previousString{table.t->topChunk[previous], table.t->shape[previous]};
      uint32_t lastIndex = LastIndex(table.t->shape[code]);
      uint8_t first;
      // One test for the usual case, a short stable string; an unstable entry has the highest
      // last index.
      if (lastIndex < 8) [[likely]] {
        if (reinterpret_cast<uintptr_t>(dst) + lastIndex >= chunkEnd) break;
        LZW_ASSERT(dst + 8 <= out_.end + out_.slack);
        const uint64_t chunk = table.t->topChunk[code];
        StoreLE64(dst, chunk);
        first = static_cast<uint8_t>(chunk);
      } else {
        // The string being defined (or a code beyond it) on a stable previous string: the
        // previous string followed by its first value.
        const bool beingDefined = lastIndex == kUnstable;
        if (beingDefined) {
          // The control codes are below nextFree.
          if (code < nextFree || !IsStable(previousString.shape)) break;
          lastIndex = LastIndex(previousString.shape) + 1;
        }
        if (reinterpret_cast<uintptr_t>(dst) + lastIndex >= pieceEnd) break;
        if (lastIndex < 8) {
          // Extend's chunk, without its test for a new chunk: the string stays in this one.
          const uint64_t chunk = previousString.topChunk | uint64_t{firstValue} << (8 * lastIndex);
          LZW_ASSERT(dst + 8 <= out_.end + out_.slack);
          StoreLE64(dst, chunk);
          first = static_cast<uint8_t>(chunk);
        } else {
          // A long string lies in the frame already: an entry's where it was written before,
          // the one being defined as the previous string with its own first value after it,
          // which the copy fixes.
          const uint8_t* const source = frame + table.t->source[beingDefined ? previous : code];
          LZW_ASSERT(source >= frame && source + lastIndex <= dst);
          LZW_ASSERT(dst + (lastIndex + kPiece) / kPiece * kPiece <= out_.end + out_.slack);
          first = *source;
          CopyInFrame(dst, source, lastIndex + 1);
          if (beingDefined) dst[lastIndex] = first;
        }
      }
      uint8_t* const at = dst;
      dst += lastIndex + 1;
      if (table.DefineAfter(nextFree, width, mask, previous, previousString, frame, at, first))
          [[unlikely]] {
        readEnd = state_.bitLimit - width;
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
    out_.dst = dst;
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
      if (code != kNeedRead) {
        const Progress progress = TakeCode(code);
        if (progress != Progress::Room) return progress;
      }
      code = NextCode();
      if (code == kRunOut) return Progress::Ended;
    }
  }

  // One code the hot loop left: a control code, a string near the end of the frame, or one that
  // has to be walked value by value; the string goes through the staging area.
  Progress TakeCode(Code code) {
    LZW_ASSERT(code < kTableSize);
    if (code == endCode_) {
      if (!state_.terminatorSeen) SkipSubBlocksQuietly(stream_);
      return Progress::Ended;
    }
    if (code == clearCode_) return TakeClear();
    ChunkedString string;
    size_t length;
    if (strings_.ChunkedStringOf(code, state_.nextFree, state_.previous, state_.firstValue,
                                 string)) {
      WriteChunks(tables_.staging.data(), string);
      length = size_t{LastIndex(string.shape)} + 1;
    } else {
      length = Walk(code);
    }
    Defined(code, tables_.staging[0]);
    LZW_ASSERT(length <= kStackSize);
    return out_.Write(tables_.staging.data(), length);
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
    *out_.dst++ = static_cast<uint8_t>(c & 0xFF);
    return out_.dst == out_.end ? Progress::Full : Progress::Room;
  }

  // After a string with this first value, about to be written at the next place: the entry it
  // defines, and the code as the previous.
  void Defined(Code code, uint8_t first) {
    strings_.Define(state_.nextFree, state_.width, state_.mask, state_.previous, out_.begin,
                    out_.dst, first);
    state_.previous = code;
    state_.firstValue = first;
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
  FrameOutput& out_;
  const StringTable strings_;
  DecodeState state_;
};

}  // namespace

void DecodeLzw(TStream& stream, const LzwTarget& target, LzwWarningSink& warnings) {
  FrameOutput out(target);
  RowBuffers* rows = nullptr;
  try {
    uint8_t codeSize = 0;
    if (ReadByteOrEnd(stream, codeSize)) {
      if (codeSize >= 12) {
        // Codes of 13 bits or more do not fit the 4096-entry table: the data is stepped over.
        SkipSubBlocksQuietly(stream);
      } else {
        if (target.Interlaced) rows = &ThreadRowBuffers();
        TablesLease lease;
        Decoder(stream, warnings, lease.Get(), codeSize, out).Run();
      }
    }
  } catch (...) {
    // The frame is whole whatever happened: what was decoded, then the pre-fill value.
    out.Finish(rows);
    throw;
  }
  out.Finish(rows);
}

}  // namespace qv
