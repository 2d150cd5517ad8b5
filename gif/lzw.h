#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace qv {

// What the LZW decoder needs of a frame: its pixel buffer (already allocated by the caller and
// every byte set to Fill; nullptr when Width * Height is 0), its size and its row order. The
// decoder may rewrite bytes past a string with Fill, so the buffer must hold nothing else.
struct LzwTarget {
  uint8_t* Pixels = nullptr;
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Interlaced = false;
  uint8_t Fill = 0;
};

// Receives the decoder's warnings ("Premature end of data", "Decoder bit buffer under-run").
class LzwWarningSink {
 public:
  virtual void Warning(const char* message) = 0;

 protected:
  ~LzwWarningSink() = default;
};

// Decodes one image's data (the minimum code size byte, then its data sub-blocks) from the
// stream into the target's pixels. Raises GIFException "Circular decoder table entry". The
// string table is kept for the process between calls (about 66 KB, made on the first call).
void DecodeLzw(TStream& stream, const LzwTarget& target, LzwWarningSink& warnings);

}  // namespace qv
