// The LZW decoder on its own: the first five bytes choose the frame, the rest is the image data
// (minimum code size byte, then sub-blocks).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gif/errors.h"
#include "gif/lzw.h"

namespace {

struct CheckingSink : qv::LzwWarningSink {
  void Warning(const char* message) override {
    // The decoder has exactly two warnings; anything else is a fault.
    if (std::strcmp(message, qv::gifmsg::PrematureEOF) != 0 &&
        std::strcmp(message, qv::gifmsg::BitBufferUnderrun) != 0)
      std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  // Frames up to 511 x 511 keep each run short; bigger frames only repeat the same loop.
  const uint32_t width = (data[1] | uint32_t{data[2]} << 8) % 512;
  const uint32_t height = (data[3] | uint32_t{data[4]} << 8) % 512;
  const bool interlaced = (data[0] & 1) != 0;
  const uint8_t fill = data[0] >> 1;

  std::vector<uint8_t> bytes(data + 5, data + size);
  qv::TMemoryStream stream(std::move(bytes));
  // Odd widths offer the decoder its slack past the frame, as the GIF reader's frames do.
  const uint32_t slack = (width & 1) != 0 ? qv::kLzwSlack : 0;
  const size_t count = static_cast<size_t>(width) * height;
  std::vector<uint8_t> pixels(count + slack, fill);
  CheckingSink sink;
  try {
    qv::DecodeLzw(stream,
                  {count == 0 ? nullptr : pixels.data(), width, height, interlaced, fill, slack},
                  sink);
  } catch (const qv::GIFException& e) {
    if (std::strcmp(e.what(), qv::gifmsg::CircularTableEntry) != 0 &&
        std::strcmp(e.what(), qv::gifmsg::PrematureEOF) != 0)
      std::abort();
  }
  return 0;
}
