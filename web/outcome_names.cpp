// The names and messages of formats, refusals, statuses and decode problems: the one place where
// an outcome's code becomes text. Each table has a row for every code, in the enumeration's order
// (a static_assert per table keeps the two in step).
#include <cstddef>
#include <iterator>

#include "web/browser_size.h"

namespace qv::web {
namespace {

// Whether row i of a table is the row of code i.
template <typename TRow, size_t N, typename TCode>
constexpr bool InOrder(const TRow (&rows)[N], TCode TRow::*code) {
  // Runs at compile time inside the static_asserts below, so a misplaced row stops the build. The
  // member pointer lets one template serve tables whose code fields have different names. It looks
  // only at the rows that are there: a table cut short at its end still passes, which is why the
  // row counts are asserted separately.
  for (size_t i = 0; i < N; ++i) {
    // With the Gif and Jpeg rows swapped, row 3 would hold code 4 and the answer would be false.
    if (static_cast<size_t>(rows[i].*code) != i) return false;
  }
  return true;
}

// The texts in these row types are views of string literals, which live as long as the program, so
// the functions below can hand them out without copying and callers may keep them.
struct TFormatRow {
  TPictureFormat Format;
  std::string_view Name;
};

// Row 0 is also what RowOf answers for a code outside the table, so Unknown has to stay first.
constexpr TFormatRow kFormats[] = {
    {TPictureFormat::Unknown, "unknown"}, {TPictureFormat::Png, "png"},
    {TPictureFormat::Apng, "apng"},       {TPictureFormat::Gif, "gif"},
    {TPictureFormat::Jpeg, "jpeg"},       {TPictureFormat::Webp, "webp"},
    {TPictureFormat::Avif, "avif"},       {TPictureFormat::Svg, "svg"},
    {TPictureFormat::Bmp, "bmp"},         {TPictureFormat::Ico, "ico"},
    {TPictureFormat::Cur, "cur"},         {TPictureFormat::Tiff, "tiff"},
    {TPictureFormat::Psd, "psd"},         {TPictureFormat::Jxl, "jxl"},
    {TPictureFormat::Qoi, "qoi"},         {TPictureFormat::Pdf, "pdf"},
    {TPictureFormat::Riff, "riff"},       {TPictureFormat::Gzip, "gzip"},
    {TPictureFormat::Pnm, "pnm"},         {TPictureFormat::Dds, "dds"},
    {TPictureFormat::Exr, "exr"},         {TPictureFormat::Hdr, "hdr"},
    {TPictureFormat::Heic, "heic"},       {TPictureFormat::IsoBmff, "isobmff"},
};

// Name is the short hyphenated form of the rule, Message the wording for people that RefusalText
// puts before a file's own detail.
struct TRefusalRow {
  TRefusal Rule;
  std::string_view Name;
  std::string_view Message;
  // True when the refusal came from the data stopping, so that a longer read of the same file
  // could end differently. Rows that leave it out get false: their verdict rests on bytes already
  // seen.
  bool NeedsMoreBytes = false;
};

// Stands for true as the last value of a refusal's row, so that the table shows why the flag is
// set.
constexpr bool kEnds = true;

// A new refusal goes at its code's place, with kEnds if more bytes could lift it. PngEndsInIhdr
// has it, because the missing bytes may still come; PngIhdrBadCrc does not, because the whole
// header was there and failed. A forgotten kEnds makes VerdictOnPrefixStands treat a verdict on a
// partial read as final.
constexpr TRefusalRow kRefusals[] = {
    {TRefusal::None, "", ""},
    {TRefusal::CannotOpen, "cannot-open", "cannot open the file"},
    {TRefusal::CannotRead, "cannot-read", "cannot read the file"},
    {TRefusal::FileTooLarge, "file-too-large", "larger than the file limit, not measured"},
    {TRefusal::TooShort, "too-short", "too short for any picture format", kEnds},
    {TRefusal::UnshownFormat, "unshown-format", "not a format browsers show"},
    {TRefusal::MarkupWithoutSvgType, "markup-without-svg-type",
     "markup without the SVG type (an SVG file needs the name .svg)"},
    {TRefusal::ZeroSide, "zero-side", "zero width or height"},
    {TRefusal::TooManyPixels, "too-many-pixels", "more than 2^29 - 1 pixels"},
    {TRefusal::NoMemory, "no-memory", "no memory for the reader"},
    {TRefusal::PngNoSignature, "png-no-signature", "no PNG signature"},
    {TRefusal::PngEndsInIhdr, "png-ends-in-ihdr", "ends inside IHDR", kEnds},
    {TRefusal::PngFirstChunkNotIhdr, "png-first-chunk-not-ihdr",
     "the first chunk is not a 13-byte IHDR"},
    {TRefusal::PngIhdrBadCrc, "png-ihdr-bad-crc", "IHDR has a bad CRC"},
    {TRefusal::PngSideTooLarge, "png-side-too-large", "width or height above 2^31 - 1"},
    {TRefusal::PngBadBitDepth, "png-bad-bit-depth", "a bit depth the colour type does not allow"},
    {TRefusal::PngBadMethod, "png-bad-method", "unknown compression, filter or interlace method"},
    {TRefusal::PngEndsBeforeData, "png-ends-before-data", "ends before the image data", kEnds},
    {TRefusal::PngChunkTooLong, "png-chunk-too-long", "a chunk longer than 2^31 - 1 bytes"},
    {TRefusal::PngEndsInChunk, "png-ends-in-chunk", "ends inside a chunk before the image data",
     kEnds},
    {TRefusal::PngCriticalBadCrc, "png-critical-bad-crc", "a critical chunk with a bad CRC"},
    {TRefusal::PngSecondPlte, "png-second-plte", "a second PLTE"},
    {TRefusal::PngBadPlteLength, "png-bad-plte-length",
     "a PLTE of fewer than 3 or more than 768 bytes"},
    {TRefusal::PngSecondIhdr, "png-second-ihdr", "a second IHDR"},
    {TRefusal::PngIendBeforeData, "png-iend-before-data", "IEND before the image data"},
    {TRefusal::PngUnknownCritical, "png-unknown-critical", "an unknown critical chunk"},
    {TRefusal::PngTwoFctl, "png-two-fctl", "two fcTL before the image data"},
    {TRefusal::PngFirstFrameNotWhole, "png-first-frame-not-whole",
     "the first frame does not cover the picture"},
    {TRefusal::GifEndsInScreen, "gif-ends-in-screen", "ends inside the logical screen descriptor",
     kEnds},
    {TRefusal::GifEndsBeforeImage, "gif-ends-before-image", "ends before the first image", kEnds},
    {TRefusal::GifEndsInExtension, "gif-ends-in-extension", "ends inside an extension", kEnds},
    {TRefusal::GifControlNot4Bytes, "gif-control-not-4-bytes",
     "a graphic control extension not 4 bytes long"},
    {TRefusal::GifEndsInDescriptor, "gif-ends-in-descriptor",
     "ends inside the first image descriptor", kEnds},
    {TRefusal::JpegEndsBeforeScan, "jpeg-ends-before-scan", "ends before the first scan", kEnds},
    {TRefusal::JpegHeader, "jpeg-header", "libjpeg's header read fails before the first scan"},
    {TRefusal::JpegColourSpace, "jpeg-colour-space", "a frame of no known colour space"},
    {TRefusal::WebpContainer, "webp-container", "the RIFF container or its chunks do not parse"},
    {TRefusal::WebpNoFrame, "webp-no-frame", "no frame"},
    {TRefusal::AvifNoMeta, "avif-no-meta", "no meta box", kEnds},
    {TRefusal::AvifBoxEndsEarly, "avif-box-ends-early", "a box ends early", kEnds},
    {TRefusal::AvifMetaVersion, "avif-meta-version", "a meta box of a version other than 0"},
    {TRefusal::AvifNoPictureHandler, "avif-no-picture-handler",
     "the meta box does not begin with the picture handler (hdlr pict)"},
    {TRefusal::AvifDuplicateBox, "avif-duplicate-box",
     "a second hdlr, pitm, iloc, iinf, iprp or ipco"},
    {TRefusal::AvifNoPrimaryItem, "avif-no-primary-item", "no primary item"},
    {TRefusal::AvifPrimaryItemType, "avif-primary-item-type",
     "the primary item is no AV1 picture (av01 or grid)"},
    {TRefusal::AvifNoItemData, "avif-no-item-data", "the primary item has no data in iloc"},
    {TRefusal::AvifNoProperties, "avif-no-properties", "no item properties"},
    {TRefusal::AvifMissingProperty, "avif-missing-property",
     "an association with a missing property"},
    {TRefusal::AvifNoSize, "avif-no-size", "the primary item has no ispe"},
    {TRefusal::AvifNoCodecConfiguration, "avif-no-codec-configuration",
     "the primary item has no av1C"},
    {TRefusal::AvifBoxMalformed, "avif-box-malformed", "a box the browser cannot read"},
    {TRefusal::AvifTooLarge, "avif-too-large",
     "an image above 32768 pixels a side or 16384 x 16384 pixels in all"},
    {TRefusal::AvifSequence, "avif-sequence", "the image sequence does not parse"},
    {TRefusal::BmpEndsInHeaders, "bmp-ends-in-headers", "ends inside the headers", kEnds},
    {TRefusal::BmpInfoHeaderSize, "bmp-info-header-size", "an info header of an unknown size"},
    {TRefusal::BmpZeroOrNegativeSide, "bmp-zero-or-negative-side",
     "zero or negative width or height"},
    {TRefusal::BmpBitDepth, "bmp-bit-depth", "a bit depth the header does not allow"},
    {TRefusal::BmpCompression, "bmp-compression", "a compression the header does not allow"},
    {TRefusal::BmpSideTooLarge, "bmp-side-too-large", "a side of 65536 or more"},
    {TRefusal::BmpColourTablePastEnd, "bmp-colour-table-past-end",
     "the colour table ends past the file", kEnds},
    {TRefusal::BmpBitMasks, "bmp-bit-masks",
     "bit masks that are not contiguous, reach past the pixel's bits or into the pixel data"},
    {TRefusal::IcoEmpty, "ico-empty", "no icon in the directory"},
    {TRefusal::IcoEndsInDirectory, "ico-ends-in-directory", "ends inside the directory", kEnds},
    {TRefusal::IcoDataInDirectory, "ico-data-in-directory", "icon data inside the directory"},
    {TRefusal::SvgTooLarge, "svg-too-large", "too large to parse"},
    {TRefusal::SvgNotWellFormed, "svg-not-well-formed", "not well-formed XML"},
    {TRefusal::SvgRootNotSvg, "svg-root-not-svg",
     "the root element is not <svg> of the SVG namespace"},
};

// No message here: a status only groups refusals, and the text for people comes from the refusal
// itself.
struct TStatusRow {
  TStatus Status;
  std::string_view Name;
};

// TBrowserSize::Status picks among these from the refusal code.
constexpr TStatusRow kStatuses[] = {
    {TStatus::Shown, "shown"},
    {TStatus::NotShown, "not-shown"},
    {TStatus::Unreadable, "unreadable"},
    {TStatus::TooLarge, "too-large"},
};

struct TDecodeRow {
  TDecodeProblem Problem;
  std::string_view Name;
  std::string_view Message;
};

// OverBudget and NotChecked say that the pixels were not decoded, which is no statement about
// damage. None has empty texts because nothing failed.
constexpr TDecodeRow kDecodeProblems[] = {
    {TDecodeProblem::None, "", ""},
    {TDecodeProblem::OverBudget, "over-budget",
     "more pixel bytes than the pixel budget; not decoded"},
    {TDecodeProblem::EndsEarly, "ends-early", "the data ends before the last pixel"},
    {TDecodeProblem::Damaged, "damaged", "the decoder gives up on damaged data"},
    {TDecodeProblem::NotChecked, "not-checked",
     "not decoded: the system's libavif cannot read this container"},
    {TDecodeProblem::NoMemory, "no-memory", "no memory for the decoder"},
};

// InOrder proves that row i holds code i, which RowOf relies on when it indexes without comparing
// codes.
static_assert(InOrder(kFormats, &TFormatRow::Format));
static_assert(InOrder(kRefusals, &TRefusalRow::Rule));
static_assert(InOrder(kStatuses, &TStatusRow::Status));
static_assert(InOrder(kDecodeProblems, &TDecodeRow::Problem));
// ... and none is left out at the end.
static_assert(std::size(kFormats) == static_cast<size_t>(TPictureFormat::IsoBmff) + 1);
// The last code is named by hand in these count checks. Whoever adds a code after it must add the
// row and name the new last code here, or the check goes on comparing with the old end.
static_assert(std::size(kRefusals) == static_cast<size_t>(TRefusal::SvgRootNotSvg) + 1);
// TooLarge is code 3, so 3 + 1 asks for four rows.
static_assert(std::size(kStatuses) == static_cast<size_t>(TStatus::TooLarge) + 1);
static_assert(std::size(kDecodeProblems) == static_cast<size_t>(TDecodeProblem::NoMemory) + 1);

// A plain index instead of a search. The reference points into a table of static lifetime, so it
// stays valid after the call.
template <typename TRow, size_t N, typename TCode>
const TRow& RowOf(const TRow (&rows)[N], TCode code) {
  // A negative code would wrap to a huge index here, so the single upper bound below covers both
  // ends.
  const auto index = static_cast<size_t>(code);
  // A code past the table falls back to row 0 rather than reading beyond the array: an unlisted
  // format reads "unknown", an unlisted refusal has empty texts.
  return rows[index < N ? index : 0];
}

}  // namespace

std::string_view FormatName(TPictureFormat format) {
  return RowOf(kFormats, format).Name;
}

// Empty for None, so a caller that prints it should check for a refusal first.
std::string_view RefusalName(TRefusal rule) {
  return RowOf(kRefusals, rule).Name;
}

// RefusalText appends the detail in brackets: a 40000 x 20000 picture, 800,000,000 pixels, gives
// "more than 2^29 - 1 pixels (40000 x 20000)".
std::string_view RefusalMessage(TRefusal rule) {
  return RowOf(kRefusals, rule).Message;
}

// Tells whether an answer found from only the first bytes of a file would hold for the whole file.
// Both conditions are needed: the refusal must not be one that more bytes could lift, and the
// answer must not be marked ReadToTheEnd. For a shown size the code is None, whose flag is false,
// so ReadToTheEnd alone decides. A GIF cut at 10 bytes gives GifEndsInScreen, and the answer is
// false.
bool VerdictOnPrefixStands(const TBrowserSize& answer) {
  return !RefusalNeedsMoreBytes(answer.Refusal.Code) && !answer.ReadToTheEnd;
}

// The flag comes from the rule's row alone, so None answers false.
bool RefusalNeedsMoreBytes(TRefusal rule) {
  return RowOf(kRefusals, rule).NeedsMoreBytes;
}

std::string_view StatusName(TStatus status) {
  return RowOf(kStatuses, status).Name;
}

std::string_view DecodeProblemName(TDecodeProblem problem) {
  return RowOf(kDecodeProblems, problem).Name;
}

// DecodeFailed starts its text with this and adds the detail, such as a library's error number, in
// brackets.
std::string_view DecodeProblemMessage(TDecodeProblem problem) {
  return RowOf(kDecodeProblems, problem).Message;
}

// Worked out from the refusal code at each call instead of being stored, so the status cannot
// disagree with the refusal. The refusal's text plays no part.
TStatus TBrowserSize::Status() const {
  switch (Refusal.Code) {
    case TRefusal::None:
      return TStatus::Shown;
    // These two say that the file could not be opened or read, so nothing is known about the
    // picture in it.
    case TRefusal::CannotOpen:
    case TRefusal::CannotRead:
      return TStatus::Unreadable;
    // Kept apart from NotShown because the file was not measured: the limit is the program's, not
    // a browser's verdict.
    case TRefusal::FileTooLarge:
      return TStatus::TooLarge;
    // Every other refusal lands here, NoMemory and TooShort included. A new code does too unless
    // it gets its own case, and the compiler will not point it out because of this default.
    default:
      return TStatus::NotShown;
  }
}

}  // namespace qv::web
