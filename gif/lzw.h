#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace qv {

// Bytes past Width * Height that the decoder may overwrite when the target offers them (Slack):
// its 8-byte stores of short strings then run up to the frame's last values (its 16-byte copies
// of long ones need 16). What they leave there means nothing. One chunk, not two: a 32 x 32
// frame's buffer then stays within the sizes the heap keeps per thread for reuse.
inline constexpr uint32_t kLzwSlack = 8;

// What the LZW decoder needs of a frame: its pixel buffer (Width * Height bytes allocated by the
// caller, whatever they hold; nullptr when Width * Height is 0), its size, its row order and the
// pre-fill value. The decoder writes every byte of the buffer, also when it raises: the values
// the data gives, and Fill where the data does not reach.
struct LzwTarget {
  uint8_t* Pixels = nullptr;
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Interlaced = false;
  uint8_t Fill = 0;
  uint32_t Slack = 0;  // bytes the buffer holds past Width * Height, which the decoder may use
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
// string table is kept for the thread between calls (about 82 KB, made on its first call), and
// so are the buffers that put an interlaced frame's rows in place (about 72 KB, made at its first
// interlaced frame).
void DecodeLzw(TStream& stream, const LzwTarget& target, LzwWarningSink& warnings);

}  // namespace qv
