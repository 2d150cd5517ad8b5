#pragma once

// The readers of each format, called with the whole file once its format is sniffed. Each one
// answers as Chromium does for an <img>: the size, or the error that makes the browser show
// nothing. The rules each reader follows were found by loading small pictures into headless
// Chromium and reading naturalWidth and naturalHeight; each reader states them where it applies.

#include <cstdint>
#include <span>
#include <string>

#include "picture/budgets.h"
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

inline TBrowserSize Shown(TPictureFormat format, uint64_t width, uint64_t height) {
  TBrowserSize size;
  size.Format = format;
  size.Width = static_cast<int>(width);
  size.Height = static_cast<int>(height);
  return size;
}

// A refusal's text is its rule's message, then what this file shows of it, if anything.
inline std::string RefusalText(TRefusal rule, std::string_view detail) {
  std::string text(RefusalMessage(rule));
  if (!detail.empty()) text.append(" (").append(detail).append(")");
  return text;
}

inline TBrowserSize Refused(TPictureFormat format, TRefusal rule, std::string_view detail = {}) {
  TBrowserSize size;
  size.Format = format;
  size.Refusal = {rule, RefusalText(rule, detail)};
  return size;
}

// A raster size as Blink takes it: both sides above 0 and within the pixel limit.
inline TBrowserSize RasterSize(TPictureFormat format, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return Refused(format, TRefusal::ZeroSide);
  if (width * height > kMaxRasterPixels) {
    return Refused(format, TRefusal::TooManyPixels,
                   std::to_string(width) + " x " + std::to_string(height));
  }
  return Shown(format, width, height);
}

TBrowserSize MeasurePng(TBytes file);
TBrowserSize MeasureGif(TBytes file);
TBrowserSize MeasureJpeg(TBytes file);
TBrowserSize MeasureWebp(TBytes file);
TBrowserSize MeasureAvif(TBytes file);
TBrowserSize MeasureBmp(TBytes file);
TBrowserSize MeasureIco(TBytes file);
TBrowserSize MeasureSvg(TBytes file);

// Decode depth: every picture the header depth found shown is decoded once more, with the library
// the format needs, to tell whether all its pixels come. The browser keeps the size either way and
// paints what decoded, so a decoder's complaint is reported beside the size, not instead of it.
// Rows are decoded into one reused row where the library allows it; a whole picture is held only
// by decoders that need it, and never beyond the pixel budget. Each answers None when every pixel
// came; each lives beside its format's header reading.
using TDecodeResult = TFailure<TDecodeProblem>;
// A decode problem's text: its message, then what this file shows of it, if anything.
inline TDecodeResult DecodeFailed(TDecodeProblem problem, std::string_view detail = {}) {
  std::string text(DecodeProblemMessage(problem));
  if (!detail.empty()) text.append(" (").append(detail).append(")");
  return {problem, std::move(text)};
}
TDecodeResult DecodePng(TBytes file);
TDecodeResult DecodeGif(TBytes file);
TDecodeResult DecodeJpeg(TBytes file);
TDecodeResult DecodeWebp(TBytes file);
TDecodeResult DecodeAvif(TBytes file);
TDecodeResult DecodeBmp(TBytes file);

// The pixel budget (picture/budgets.h) as the decoders apply it: four bytes a pixel.
inline bool WithinPixelBudget(uint64_t width, uint64_t height) {
  return width * height * 4 <= kPixelBudget;
}
inline TDecodeResult OverPixelBudget() {
  return DecodeFailed(TDecodeProblem::OverBudget);
}

}  // namespace qv::web
