#include "picture/bitmap.h"

#include <cstdint>
#include <cstdlib>

#include "picture/errors.h"
#include "picture/le.h"

namespace qv {
namespace {

constexpr int64_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;  // later headers (52 .. 124 bytes) start with these fields

[[noreturn]] void InvalidBitmap() {
  throw EInvalidGraphic("Bitmap ist ungültig");
}

}  // namespace

const TGraphicClass TBitmap::Class{
    "TBitmap", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }};

void TBitmap::LoadFromStream(TStream& stream) {
  uint8_t file[kFileHeaderSize + 4];
  if (!ReadFully(stream, file, sizeof file)) InvalidBitmap();
  if (file[0] != 'B' || file[1] != 'M') InvalidBitmap();
  const uint32_t headerSize = LE32(file + kFileHeaderSize);

  uint8_t info[kInfoHeaderSize - 4];
  int64_t width = 0;
  int64_t height = 0;
  uint16_t planes = 0;
  if (headerSize == kCoreHeaderSize) {
    if (!ReadFully(stream, info, kCoreHeaderSize - 4)) InvalidBitmap();
    width = LE16(info);
    height = LE16(info + 2);
    planes = LE16(info + 4);
  } else if (headerSize >= kInfoHeaderSize) {
    if (!ReadFully(stream, info, kInfoHeaderSize - 4)) InvalidBitmap();
    width = LES32(info);
    height = std::llabs(static_cast<int64_t>(LES32(info + 4)));  // negative: rows top-down
    planes = LE16(info + 8);
  } else {
    InvalidBitmap();
  }
  if (planes != 1) InvalidBitmap();
  if (height > INT32_MAX) InvalidBitmap();  // the absolute value of the most negative height
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  loaded_ = true;
}

}  // namespace qv
