#pragma once

#include <cstdint>

#include "gif/errors.h"
#include "platform/stream.h"

namespace qv {

// The bytes that start a block of a GIF stream, and the block terminator that ends a data
// sub-block sequence.
namespace gifblock {
inline constexpr uint8_t ExtensionIntroducer = 0x21;  // "!"
inline constexpr uint8_t ImageSeparator = 0x2C;       // ","
inline constexpr uint8_t Trailer = 0x3B;              // ";"
inline constexpr uint8_t Filler = 0x00;               // skipped where a block starts
inline constexpr uint8_t Terminator = 0x00;           // a length byte of 0
}  // namespace gifblock

// The byte and sub-block readers, each named by what it does at the end of the data.

// One read of count bytes; fewer delivered raise "Premature end of data" (what arrived stays read).
inline void ReadExact(TStream& stream, void* buffer, int64_t count) {
  if (count == 0) return;
  if (stream.ReadFast(buffer, count) < count) RaiseGIFError(gifmsg::PrematureEOF);
}

// One byte into b; false when no byte arrives.
inline bool ReadByteOrEnd(TStream& stream, uint8_t& b) {
  return stream.ReadFast(&b, 1) == 1;
}

// One byte, for callers that know it is there: 0 when no byte arrives, and nothing tells.
inline uint8_t ReadByteOrZero(TStream& stream) {
  uint8_t b = 0;
  stream.ReadFast(&b, 1);
  return b;
}

// Puts back the byte just read, so that the next reader meets it again.
inline void StepBack(TStream& stream) {
  stream.SeekFast(-1, TSeekOrigin::Current);
}

// Reads the rest of a data sub-block sequence through its terminator, dropping it; a sub-block
// cut short raises "Premature end of data" (the extension kinds' data).
inline void SkipSubBlocksOrRaise(TStream& stream) {
  uint8_t length = 0;
  uint8_t buffer[255];
  while (ReadByteOrEnd(stream, length) && length != gifblock::Terminator) {
    ReadExact(stream, buffer, length);
  }
}

// Steps over the rest of a data sub-block sequence through its terminator by seeking; the end of
// the data ends it quietly (the image data, whose end only warns).
inline void SkipSubBlocksQuietly(TStream& stream) {
  uint8_t length = 0;
  while (ReadByteOrEnd(stream, length) && length != gifblock::Terminator) {
    stream.SeekFast(length, TSeekOrigin::Current);
  }
}

}  // namespace qv
