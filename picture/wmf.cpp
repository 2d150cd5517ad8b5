/*
 * Checks a placeable header and converts its bounding box into screen pixels, passing through
 * hundredths of a millimetre on the way.
 */
#include "picture/errors.h"
#include "picture/le.h"
#include "picture/metafile.h"
#include "platform/muldiv.h"
#include "platform/screen.h"

namespace qv {
namespace {

constexpr uint32_t kPlaceableMagic = 0x9AC6CDD7;
constexpr int kHundredthMillimetresPerInch = 2540;
constexpr int kDefaultUnitsPerInch = 96;

}  // namespace

TMetafileSize PlaceableMetafileSize(std::span<const uint8_t, kPlaceableHeaderSize> header) {
  const uint8_t* h = header.data();
  if (LE32(h) != kPlaceableMagic) throw EInvalidGraphic("Metadatei ist ungültig");
  uint16_t sum = 0;
  // The checksum is the XOR of the ten 16-bit words in bytes 0 to 19, stored as the word at byte
  // 20.
  for (int i = 0; i < 10; ++i) sum ^= LE16(h + 2 * i);
  if (sum != LE16(h + 20)) throw EInvalidGraphic("Metadatei ist ungültig");

  const int left = LES16(h + 6);
  const int top = LES16(h + 8);
  const int right = LES16(h + 10);
  const int bottom = LES16(h + 12);
  int unitsPerInch = LE16(h + 14);
  // Zero would otherwise be the divisor below.
  if (unitsPerInch == 0) unitsPerInch = kDefaultUnitsPerInch;

  // The size is kept in hundredths of a millimetre and shown at the screen's resolution.
  const int mmWidth = MulDiv(right - left, kHundredthMillimetresPerInch, unitsPerInch);
  const int mmHeight = MulDiv(bottom - top, kHundredthMillimetresPerInch, unitsPerInch);
  // Example: 2880 units at 1440 per inch give 5080 hundredths of a millimetre, which is 192 pixels
  // on a screen of 96 per inch.
  return {MulDiv(mmWidth, screen::LogicalPixelsPerInch, kHundredthMillimetresPerInch),
          MulDiv(mmHeight, screen::LogicalPixelsPerInch, kHundredthMillimetresPerInch)};
}

}  // namespace qv
