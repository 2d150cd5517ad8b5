/*
 * Reads a metafile's header once, decides which of two kinds it is, and keeps just the size that
 * the matching size function computes from it.
 */
#include "picture/metafile.h"

#include <algorithm>

#include "picture/errors.h"
#include "picture/le.h"

namespace qv {

const TGraphicClass TMetafile::Class{
    "TMetafile", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>()); }};

void TMetafile::LoadFromStream(TStream& stream) {
  const int64_t start = stream.Position();
  const int64_t available = std::max<int64_t>(0, stream.Size() - start);
  uint8_t header[kEnhancedHeaderSize] = {};
  // A placeable file may be shorter than 100 bytes, so a short read is no error yet: 22 to 99
  // bytes can still be placeable.
  const int64_t got = stream.Read(header, std::min<int64_t>(available, kEnhancedHeaderSize));

  TMetafileSize size;
  if (got == kEnhancedHeaderSize &&
      IsEnhancedMetafileHeader(std::span<const uint8_t, kEnhancedHeaderSize>(header))) {
    size = EnhancedMetafileSize(std::span<const uint8_t, kEnhancedHeaderSize>(header), available);
  } else if (got >= kPlaceableHeaderSize) {
    // A full 100 bytes without the enhanced signature also land here; PlaceableMetafileSize then
    // checks the magic number itself.
    size = PlaceableMetafileSize(std::span<const uint8_t, kPlaceableHeaderSize>(
        header, static_cast<size_t>(kPlaceableHeaderSize)));
  } else {
    throw EInvalidGraphic("Metadatei ist ungültig");
  }
  SetMeasuredSize(size.Width, size.Height);
}

}  // namespace qv
