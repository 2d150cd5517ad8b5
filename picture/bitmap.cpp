#include "picture/bitmap.h"

#include <cstdint>
#include <cstdlib>

#include "picture/budgets.h"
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

// Whether the pixel array the header declares (rows of width x bit depth, rounded up to 4 bytes,
// times the height) fits the pixel budget. Compressed bitmaps take no more than that either.
bool PixelArrayFits(int64_t width, int64_t height, uint16_t bitsPerPixel) {
  if (width <= 0 || height <= 0) return true;
  // At most 2^31 x 65535 bits: no overflow in 64 bits.
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
  return rowBytes <= kPixelBudget / static_cast<uint64_t>(height);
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
  uint16_t bitsPerPixel = 0;
  if (headerSize == kCoreHeaderSize) {
    if (!ReadFully(stream, info, kCoreHeaderSize - 4)) InvalidBitmap();
    width = LE16(info);
    height = LE16(info + 2);
    planes = LE16(info + 4);
    bitsPerPixel = LE16(info + 6);
  } else if (headerSize >= kInfoHeaderSize) {
    if (!ReadFully(stream, info, kInfoHeaderSize - 4)) InvalidBitmap();
    width = LES32(info);
    height = std::llabs(static_cast<int64_t>(LES32(info + 4)));  // negative: rows top-down
    planes = LE16(info + 8);
    bitsPerPixel = LE16(info + 10);
  } else {
    InvalidBitmap();
  }
  if (planes != 1) InvalidBitmap();
  if (height > INT32_MAX) InvalidBitmap();  // the absolute value of the most negative height
  // No reader could hold such a bitmap, and browsers refuse it: it is not measured.
  if (!PixelArrayFits(width, height, bitsPerPixel)) throw EOutOfMemory("Out of memory");
  SetMeasuredSize(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace qv
