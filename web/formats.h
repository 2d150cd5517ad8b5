#pragma once

// The readers of each format, called with the whole file once its format is sniffed. Each one
// answers as Chromium does for an <img>: the size, or the error that makes the browser show
// nothing. The rules each reader follows were found by loading small pictures into headless
// Chromium and reading naturalWidth and naturalHeight; each reader states them where it applies.

#include <cstdint>
#include <span>
#include <string>

#include "picture/le.h"
#include "web/browser_size.h"

namespace qv::web {

using TBytes = std::span<const uint8_t>;

// Big-endian fields (PNG, ISO base media); the little-endian ones are picture/le.h's LE16 and
// LE32. Callers check the length first.
inline uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Blink refuses every raster picture of more than 2^29 - 1 pixels (so that four bytes a pixel
// still fit 31 bits): such a picture shows nothing, whatever its format.
inline constexpr uint64_t kMaxRasterPixels = (uint64_t{1} << 29) - 1;

inline TBrowserSize Shown(std::string format, uint64_t width, uint64_t height) {
  TBrowserSize size;
  size.Format = std::move(format);
  size.Width = static_cast<int>(width);
  size.Height = static_cast<int>(height);
  return size;
}

inline TBrowserSize Refused(std::string format, std::string error) {
  TBrowserSize size;
  size.Format = std::move(format);
  size.Error = std::move(error);
  return size;
}

// A raster size as Blink takes it: both sides above 0 and within the pixel limit.
inline TBrowserSize RasterSize(std::string format, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return Refused(std::move(format), "zero width or height");
  if (width * height > kMaxRasterPixels) {
    return Refused(std::move(format), "more than 2^29 - 1 pixels (" + std::to_string(width) +
                                          " x " + std::to_string(height) + ")");
  }
  return Shown(std::move(format), width, height);
}

TBrowserSize MeasurePng(TBytes file);
TBrowserSize MeasureGif(TBytes file);
TBrowserSize MeasureJpeg(TBytes file);
TBrowserSize MeasureWebp(TBytes file);
TBrowserSize MeasureAvif(TBytes file);
TBrowserSize MeasureBmp(TBytes file);
TBrowserSize MeasureIco(TBytes file);
TBrowserSize MeasureSvg(TBytes file);

// Decode depth: decodes the pixels of a picture the header depth found shown, with the pixel
// budget as the bound; answers the decoder's complaint, or an empty text when every pixel came.
std::string DecodePng(TBytes file);
std::string DecodeGif(TBytes file);
std::string DecodeJpeg(TBytes file);
std::string DecodeWebp(TBytes file);
std::string DecodeAvif(TBytes file);
std::string DecodeBmp(TBytes file);

}  // namespace qv::web
