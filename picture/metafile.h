#pragma once

#include <cstdint>
#include <span>

#include "picture/graphic.h"

namespace qv {

// A metafile ("wmf" placeable Windows metafiles, "emf" enhanced metafiles); the file's own header
// tells which. Only the header is read.
class TMetafile final : public TMeasuredGraphic {
 public:
  static const TGraphicClass Class;

  const char* ClassName() const override { return "TMetafile"; }
  void LoadFromStream(TStream& stream) override;
};

struct TMetafileSize {
  int Width = 0;
  int Height = 0;
};

inline constexpr int64_t kPlaceableHeaderSize = 22;
inline constexpr int64_t kEnhancedHeaderSize = 100;

// The size in screen pixels from a placeable metafile header (22 bytes); raises EInvalidGraphic
// when the magic number or the checksum is wrong.
TMetafileSize PlaceableMetafileSize(std::span<const uint8_t, kPlaceableHeaderSize> header);
// True when the 100-byte header carries the enhanced-metafile signature.
bool IsEnhancedMetafileHeader(std::span<const uint8_t, kEnhancedHeaderSize> header);
// The size in pixels of the header's frame on its reference device; raises EInvalidGraphic when
// the file (available bytes from the header on) is shorter than the record's byte count.
TMetafileSize EnhancedMetafileSize(std::span<const uint8_t, kEnhancedHeaderSize> header,
                                   int64_t available);

}  // namespace qv
