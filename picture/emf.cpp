#include "picture/errors.h"
#include "picture/le.h"
#include "picture/metafile.h"
#include "platform/muldiv.h"

namespace qv {
namespace {

constexpr uint32_t kEnhancedSignature = 0x464D4520;  // " EMF"

}  // namespace

bool IsEnhancedMetafileHeader(std::span<const uint8_t, kEnhancedHeaderSize> header) {
  return LE32(header.data() + 40) == kEnhancedSignature;
}

TMetafileSize EnhancedMetafileSize(std::span<const uint8_t, kEnhancedHeaderSize> header,
                                   int64_t available) {
  const uint8_t* h = header.data();
  const uint32_t recordBytes = LE32(h + 48);
  // The byte count covers the whole metafile, the header included.
  if (recordBytes < kEnhancedHeaderSize || recordBytes > available) {
    throw EInvalidGraphic("Metadatei ist ungültig");
  }
  // The frame, in hundredths of a millimetre, and the reference device in pixels and millimetres.
  const int64_t frameLeft = LES32(h + 24);
  const int64_t frameTop = LES32(h + 28);
  const int64_t frameRight = LES32(h + 32);
  const int64_t frameBottom = LES32(h + 36);
  const int32_t devicePixelsX = LES32(h + 72);
  const int32_t devicePixelsY = LES32(h + 76);
  const int64_t deviceMillimetresX = LES32(h + 80);
  const int64_t deviceMillimetresY = LES32(h + 84);

  // Frame extents beyond 32 bits cannot be a size; they come out as -1, like an overflow.
  auto extent = [](int64_t from, int64_t to, int32_t pixels, int64_t millimetres) {
    const int64_t span = to - from;
    if (span < INT32_MIN || span > INT32_MAX) return -1;
    return MulDiv(static_cast<int32_t>(span), pixels, millimetres * 100);
  };
  return {extent(frameLeft, frameRight, devicePixelsX, deviceMillimetresX),
          extent(frameTop, frameBottom, devicePixelsY, deviceMillimetresY)};
}

}  // namespace qv
