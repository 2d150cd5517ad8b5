#pragma once

// What browsers take from a picture's EXIF block: the orientation and the fields of its density.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace qv {

// The fields of the EXIF block that tell a picture's density (the browser's sizes correct a JPEG
// frame's size by them; quorvel does not): IFD 0's resolutions (RATIONAL) and unit (SHORT), and
// the pixel dimensions (SHORT or LONG, in the Exif IFD or IFD 0).
struct TExifDensity {
  std::optional<std::pair<uint32_t, uint32_t>> XResolution, YResolution;  // numerator, denominator
  std::optional<unsigned> ResolutionUnit;
  std::optional<uint32_t> PixelXDimension, PixelYDimension;
};

struct TExifFields {
  // Tag 0x0112 (SHORT, count 1) of IFD 0, also a value outside 1 to 8.
  std::optional<int> Orientation;
  TExifDensity Density;
};

// Reads a TIFF-structured EXIF block (from its "II" or "MM"; a JPEG's APP1 segment has "Exif\0\0"
// before it, a PNG's eXIf chunk nothing). A damaged block or IFD gives what was read before it.
TExifFields ReadExifBlock(std::span<const uint8_t> tiff);

// Whether an EXIF orientation turns the picture by a quarter (5 to 8), so that a browser shows
// the frame's width as its height.
inline bool OrientationSwapsSides(std::optional<int> orientation) {
  return orientation && *orientation >= 5 && *orientation <= 8;
}

}  // namespace qv
