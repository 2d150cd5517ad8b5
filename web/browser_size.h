#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "web/failure.h"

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

// Why a browser shows nothing for a picture: one code for each rule that refuses it.
enum class TRefusal {
  None,
  // The file.
  CannotOpen,
  CannotRead,
  FileTooLarge,  // beyond kMaxPictureFileBytes: not measured
  // Any format.
  TooShort,              // fewer bytes than any signature
  UnshownFormat,         // a format no browser shows, or none at all
  MarkupWithoutSvgType,  // an SVG document whose name does not say SVG
  ZeroSide,              // a raster side of 0
  TooManyPixels,         // above Blink's 2^29 - 1
  NoMemory,              // a library could not set up
  // PNG and APNG.
  PngNoSignature,
  PngEndsInIhdr,
  PngFirstChunkNotIhdr,
  PngIhdrBadCrc,
  PngSideTooLarge,
  PngBadBitDepth,
  PngBadMethod,
  PngEndsBeforeData,
  PngChunkTooLong,
  PngEndsInChunk,
  PngCriticalBadCrc,
  PngSecondPlte,
  PngSecondIhdr,
  PngIendBeforeData,
  PngUnknownCritical,
  PngTwoFctl,
  PngFirstFrameNotWhole,
  // GIF.
  GifEndsInScreen,
  GifEndsBeforeImage,
  GifEndsInExtension,
  GifControlNot4Bytes,
  GifEndsInDescriptor,
  // JPEG.
  JpegHeader,       // libjpeg's header read fails
  JpegColourSpace,  // a frame of no colour space the library knows (two components)
  // WebP.
  WebpContainer,
  WebpNoFrame,
  // AVIF.
  AvifContainer,
  AvifSequence,
  // BMP.
  BmpEndsInHeaders,
  BmpInfoHeaderSize,
  BmpZeroOrNegativeSide,
  BmpTopDownOs2,
  BmpBitDepth,
  BmpCompression,
  BmpSideTooLarge,
  BmpColourTablePastEnd,
  // ICO and CUR.
  IcoEmpty,
  IcoEndsInDirectory,
  IcoDataInDirectory,
  // SVG.
  SvgTooLarge,
  SvgNotWellFormed,
  SvgRootNotSvg,
};

// Why the decode depth did not get every pixel of a picture the browser shows (it then paints
// what decoded, at the same size).
enum class TDecodeProblem {
  None,
  OverBudget,  // more pixel bytes than the pixel budget: not decoded
  EndsEarly,   // the data ends before the last pixel
  Damaged,     // the decoder gives up on bad data
  NotChecked,  // a file our reader takes and the system's decoder cannot read
  NoMemory,
};

// The size a browser gives an <img> of the picture (naturalWidth x naturalHeight), or why it shows
// nothing.
struct TBrowserSize {
  // The format found in the bytes: "png", "apng", "gif", "jpeg", "webp", "avif", "svg", "bmp",
  // "ico", "cur"; a format no browser shows ("tiff", "heic", "jxl", "psd", ...); or "unknown".
  std::string Format = "unknown";
  int Width = 0;
  int Height = 0;
  // None when the browser shows the picture; else the rule that keeps it from doing so.
  TFailure<TRefusal> Refusal;
  // Decode depth only: None when every pixel decoded.
  TFailure<TDecodeProblem> Decode;
  bool Decoded = false;  // the decode depth ran for this picture

  bool Shown() const { return !Refusal; }
};

// Measures a picture in memory.
TBrowserSize MeasureForBrowser(std::span<const uint8_t> bytes, TDeclaredType type, TDepth depth);

// Whether a <source type> names a type the browser shows (else it skips the source): the media
// types of its image decoders, in any case, white space and parameters aside; an empty type too.
bool BrowserShowsType(std::string_view type);

// The declared type of a file as a browser opens it by its name: .svg and .svgz are SVG.
TDeclaredType DeclaredTypeOfName(std::string_view name);

// Measures a picture file: its bytes, with the type its name declares. A file that cannot be
// opened (missing, a folder, not readable) gives Format "unknown" and the refusal CannotOpen
// ("cannot open the file"); one that cannot be read, CannotRead ("cannot read the file").
TBrowserSize MeasureFileForBrowser(const std::string& path, TDepth depth);

// The most bytes of one file that are read (a larger file is not measured).
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t{1} << 30;

}  // namespace qv::web
