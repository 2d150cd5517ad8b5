#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// The format found in a picture's bytes: those browsers show, then those no browser shows (named
// from their signatures), and Unknown for anything else.
enum class TPictureFormat {
  Unknown,
  Png,
  Apng,
  Gif,
  Jpeg,
  Webp,
  Avif,
  Svg,
  Bmp,
  Ico,
  Cur,
  // No browser shows these.
  Tiff,
  Psd,
  Jxl,
  Qoi,
  Pdf,
  Riff,
  Gzip,
  Pnm,
  Dds,
  Exr,
  Hdr,
  Heic,
  IsoBmff,
};

// The format's name in our output: "png", "apng", "gif", "jpeg", "webp", "avif", "svg", "bmp",
// "ico", "cur", "tiff", ..., "isobmff", "unknown".
std::string_view FormatName(TPictureFormat format);

// Why a browser shows nothing for a picture: one code for each rule that refuses it.
enum class TRefusal {
  None,
  // The file.
  CannotOpen,
  CannotRead,
  FileTooLarge,  // beyond the read limits: not measured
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
  PngBadPlteLength,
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
  JpegEndsBeforeScan,  // the data ends before the first scan's header
  JpegHeader,          // libjpeg's header read fails on a marker before the first scan
  JpegColourSpace,     // a frame of no colour space the library knows (two components)
  // WebP.
  WebpContainer,
  WebpNoFrame,
  // AVIF.
  AvifNoMeta,
  AvifBoxEndsEarly,          // a box of the container runs past its parent's end
  AvifMetaVersion,           // meta of a version other than 0
  AvifNoPictureHandler,      // meta's first box is no hdlr of the handler pict
  AvifDuplicateBox,          // a second hdlr, pitm, iloc, iinf, iprp or ipco
  AvifNoPrimaryItem,         // no pitm
  AvifPrimaryItemType,       // the primary item is no av01 or grid item (by infe 2 or 3)
  AvifNoItemData,            // iloc gives the primary item no bytes
  AvifNoProperties,          // no ipco
  AvifMissingProperty,       // an association to a property ipco lacks
  AvifNoSize,                // no ispe for the primary item
  AvifNoCodecConfiguration,  // an av01 primary item without av1C
  AvifBoxMalformed,          // a box in meta that the browser's parser cannot read
  AvifTooLarge,              // ispe above 32768 a side or 16384 x 16384 pixels
  AvifSequence,
  // BMP.
  BmpEndsInHeaders,
  BmpInfoHeaderSize,
  BmpZeroOrNegativeSide,
  BmpBitDepth,
  BmpCompression,
  BmpSideTooLarge,
  BmpColourTablePastEnd,
  BmpBitMasks,
  // ICO and CUR.
  IcoEmpty,
  IcoEndsInDirectory,
  IcoDataInDirectory,
  // SVG.
  SvgTooLarge,
  SvgNotWellFormed,
  SvgRootNotSvg,
};

// What the outcome of a picture is, for callers that sort pictures rather than rules.
enum class TStatus {
  Shown,
  NotShown,    // a rule of the browser refuses it
  Unreadable,  // the file cannot be opened or read
  TooLarge,    // beyond the file limit: not measured
};

// A refusal's stable name in our output ("png-ihdr-bad-crc", "avif-no-size", ...) and its English
// message; every text of a refusal begins with the message.
std::string_view RefusalName(TRefusal rule);
std::string_view RefusalMessage(TRefusal rule);
// Whether a longer file could answer otherwise: the bytes end before the rule's verdict.
bool RefusalNeedsMoreBytes(TRefusal rule);
std::string_view StatusName(TStatus status);  // "shown", "not-shown", "unreadable", "too-large"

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

// A decode problem's stable name ("over-budget", "ends-early", "damaged", "not-checked",
// "no-memory") and its English message.
std::string_view DecodeProblemName(TDecodeProblem problem);
std::string_view DecodeProblemMessage(TDecodeProblem problem);

// The size a browser gives an <img> of the picture (naturalWidth x naturalHeight), or why it shows
// nothing.
struct TBrowserSize {
  TPictureFormat Format = TPictureFormat::Unknown;
  int Width = 0;
  int Height = 0;
  // None when the browser shows the picture; else the rule that keeps it from doing so.
  TFailure<TRefusal> Refusal;
  // Decode depth only: None when every pixel decoded.
  TFailure<TDecodeProblem> Decode;
  bool Decoded = false;  // the decode depth ran for this picture
  // An SVG with a ratio (its viewBox) but neither width nor height: Width x Height is the
  // default object size fitted to the ratio, and the layout gives it its size.
  bool RatioOnly = false;
  uint64_t BytesRead = 0;  // of the file (files only)
  // The verdict took the end of the bytes for the end of the file (an AVIF box of size 0, which
  // reaches the end): on a file's beginning it does not stand.
  bool ReadToTheEnd = false;

  bool Shown() const { return !Refusal; }
  TStatus Status() const;
};

// Whether a reader's answer on a file's beginning is the whole file's: not a refusal that needs
// more bytes, and not a verdict that took the beginning's end for the file's.
bool VerdictOnPrefixStands(const TBrowserSize& answer);

// Measures a picture in memory.
TBrowserSize MeasureForBrowser(std::span<const uint8_t> bytes, TDeclaredType type, TDepth depth);

// Whether a <source type> names a type the browser shows (else it skips the source): the media
// types of its image decoders, in any case, white space and parameters aside; an empty type too.
bool BrowserShowsType(std::string_view type);

// The declared type of a file as a browser opens it by its name: .svg and .svgz are SVG.
TDeclaredType DeclaredTypeOfName(std::string_view name);

// How much of a file is read.
struct TReadLimits {
  // The header depth reads this much first and the rest only when a reader needs more bytes (a
  // raster format's verdict that a longer file could change); SVG and WebP are read whole.
  size_t PrefixBytes = 64 * 1024;
  // A larger file is not read whole (FileTooLarge); its beginning may still settle its size.
  uint64_t MaxFileBytes = uint64_t{1} << 30;
};

// Measures a picture file: its bytes, with the type its name declares. A file that cannot be
// opened (missing, a folder, not readable) gives Format Unknown and the refusal CannotOpen; one
// that cannot be read, CannotRead.
TBrowserSize MeasureFileForBrowser(const std::string& path, TDepth depth,
                                   const TReadLimits& limits = {});

}  // namespace qv::web
