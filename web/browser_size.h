#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv::web {

// How deep a picture is looked at.
enum class TDepth {
  // The size and the checks the browser makes before it knows the size: the answer an <img>
  // gets, without decoding a pixel.
  Header,
  // The same answer, and the pixels decoded once with a real decoder, which tells whether the
  // browser can paint the whole picture or only part of it.
  Decode,
};

// What the resource's type says, where it has one. The browser sniffs raster pictures from their
// bytes whatever the type says, but takes a picture as SVG only when its type is image/svg+xml
// (the name's .svg on a file or a usual web server, the media type of a data: URL).
enum class TDeclaredType { Other, Svg };

// The size a browser gives an <img> of the picture (naturalWidth x naturalHeight), or why it shows
// nothing.
struct TBrowserSize {
  // The format found in the bytes: "png", "apng", "gif", "jpeg", "webp", "avif", "svg", "bmp",
  // "ico", "cur"; a format no browser shows ("tiff", "heic", "jxl", "psd", ...); or "unknown".
  std::string Format = "unknown";
  int Width = 0;
  int Height = 0;
  // Empty when the browser shows the picture; else what keeps it from doing so.
  std::string Error;
  // Decode depth only: empty when every pixel decoded; else why decoding stopped early (the
  // browser then paints what it decoded, at the same size).
  std::string DecodeError;
  bool Decoded = false;  // the decode depth ran for this picture

  bool Shown() const { return Error.empty(); }
};

// Measures a picture in memory.
TBrowserSize MeasureForBrowser(std::span<const uint8_t> bytes, TDeclaredType type, TDepth depth);

// The declared type of a file as a browser opens it by its name: .svg and .svgz are SVG.
TDeclaredType DeclaredTypeOfName(std::string_view name);

// Measures a picture file: its bytes, with the type its name declares. A file that cannot be
// opened (missing, a folder, not readable) gives Format "unknown" and Error "cannot open the
// file"; one that cannot be read, "cannot read the file".
TBrowserSize MeasureFileForBrowser(const std::string& path, TDepth depth);

// The most bytes of one file that are read (a larger file is not measured).
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t{1} << 30;

}  // namespace qv::web
