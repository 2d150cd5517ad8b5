// The size a browser shows, format by format: each case's answer is the one headless Chromium gave
// for the same bytes (naturalWidth x naturalHeight; 0 x 0 and no size for a refused picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pictures.h"
#include "support/web_pictures.h"
#include "web/browser_size.h"
#include "web/clean_aperture.h"

#if QUORVEL_WITH_LIBAVIF
#include <avif/avif.h>
#endif

namespace qv::test {
namespace {

using web::TDeclaredType;

using R = web::TRefusal;

// The browser's answer: a size, or the rule by which it shows nothing.
struct TAnswer {
  int Width = 0;
  int Height = 0;
  // A refusal leaves both sides at 0, and ExpectCases compares the sides as well as the rule, so a
  // refused picture that still reported a width would fail its row.
  R Rule = R::None;
};
TAnswer Size(int width, int height) {
  return {width, height, R::None};
}
// Used for rows where the browser shows nothing: the sides are fixed at 0 x 0, so a row names only
// the rule that has to be reported.
TAnswer By(R rule) {
  return {0, 0, rule};
}

// One row of a table. Name becomes the trace of a failure, and Format is the text that
// web::FormatName gives, checked for refused pictures too. Type stays Other unless a row sets it,
// so that the bytes alone have to tell the format; the SVG rows pass Svg, because markup without
// that type is refused.
struct TCase {
  const char* Name;
  TFile Bytes;
  const char* Format;
  TAnswer Answer;
  TDeclaredType Type = TDeclaredType::Other;
};

// Measures each row at header depth, so nothing here depends on the pixels decoding. The checks
// are EXPECT, not ASSERT: a row that fails does not hide the ones after it, and SCOPED_TRACE puts
// the row's name into its message.
void ExpectCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const web::TBrowserSize size = web::MeasureForBrowser(c.Bytes, c.Type, web::TDepth::Header);
    EXPECT_EQ(web::FormatName(size.Format), c.Format);
    EXPECT_EQ(size.Refusal.Code, c.Answer.Rule) << size.Refusal.Text;
    // The code and the text have to agree: a text without a code, or a code without a text, fails
    // here even where the rule itself is the expected one.
    EXPECT_EQ(size.Refusal.Text.empty(), c.Answer.Rule == R::None);
    EXPECT_EQ(size.Width, c.Answer.Width);
    EXPECT_EQ(size.Height, c.Answer.Height);
  }
}

// The first length bytes of a file. The argument is taken by value, so the caller's bytes stay
// whole and can be cut again at another place. resize also lengthens, so a length past the end
// would give a longer file and no cut at all.
TFile Cut(TFile bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

// The rows fall into those that reach the first IDAT and those refused before it. What stands at
// or after IDAT's header does not change the answer: garbage in its data, a length of 2^31 or a
// missing IEND still give 3 x 2, while the same length on a tEXt before it is refused.
TEST(BrowserSizes, Png) {
  const TFile sig = PngSignature(), idat = PngIdat(3, 2), iend = PngIend();
  // 25 bytes in all: 4 of length, 4 of type, 13 of data and 4 of CRC. The rows below rely on it.
  // Cutting this chunk at 21 drops just the CRC, which four zero bytes then replace, and the first
  // IDAT of a plain file starts at 8 + 25 = 33.
  const TFile ihdr = PngIhdr(3, 2);
  // An animation of one frame and 0 plays, which in APNG means endless. With this chunk in front
  // of IDAT the format is reported as apng and the fcTL rules apply.
  const TFile actl = PngChunk("acTL", {0, 0, 0, 1, 0, 0, 0, 0});
  const TFile whole = Png(3, 2);
  // Numbers behind the rows: 65535 x 8192 is 536862720 pixels, under the limit of 536870911, and
  // 65536 x 8192 is 536870912, one over it. A PLTE entry is 3 bytes, so 768 is 256 entries, 771 is
  // 257, and 769 is no whole number of them. The cut at 8 + 25 + 12 keeps IDAT's 8-byte header and
  // 4 bytes of data; the cut at 43 keeps 2 of the 6 bytes of a tEXt.
  ExpectCases({
      {"plain", whole, "png", Size(3, 2)},
      {"data after IEND", Join({whole, Bytes("junk")}), "png", Size(3, 2)},
      {"no IEND", Join({sig, ihdr, idat}), "png", Size(3, 2)},
      {"cut inside the first IDAT", Cut(Join({sig, ihdr, idat}), 8 + 25 + 12), "png", Size(3, 2)},
      {"IDAT that does not inflate", Join({sig, ihdr, PngChunk("IDAT", Bytes("garbage")), iend}),
       "png", Size(3, 2)},
      {"ancillary chunk with a bad CRC",
       Join({sig, ihdr, PngChunk("tEXt", Bytes("a"), true), idat, iend}), "png", Size(3, 2)},
      {"largest area", Join({sig, PngIhdr(65535, 8192), idat, iend}), "png", Size(65535, 8192)},
      {"APNG", Join({sig, ihdr, actl, PngFctl(3, 2), idat, iend}), "apng", Size(3, 2)},
      {"one pixel more than 2^29 - 1", Join({sig, PngIhdr(65536, 8192), idat, iend}), "png",
       By(R::TooManyPixels)},
      {"width 0", Join({sig, PngIhdr(0, 2), idat, iend}), "png", By(R::ZeroSide)},
      {"width 2^31", Join({sig, PngIhdr(0x80000000, 1), idat, iend}), "png",
       By(R::PngSideTooLarge)},
      {"IHDR with a bad CRC", Join({sig, Cut(ihdr, 21), {0, 0, 0, 0}, idat, iend}), "png",
       By(R::PngIhdrBadCrc)},
      {"bit depth 4 in RGB", Join({sig, PngIhdr(3, 2, 4, 2), idat, iend}), "png",
       By(R::PngBadBitDepth)},
      {"interlace method 2", Join({sig, PngIhdr(3, 2, 8, 6, 2), idat, iend}), "png",
       By(R::PngBadMethod)},
      {"ends after IHDR", Join({sig, ihdr}), "png", By(R::PngEndsBeforeData)},
      {"no IDAT", Join({sig, ihdr, iend}), "png", By(R::PngIendBeforeData)},
      {"unknown critical chunk", Join({sig, ihdr, PngChunk("ABCD", Bytes("x")), idat, iend}), "png",
       By(R::PngUnknownCritical)},
      {"PLTE with a bad CRC",
       Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", TFile(6), true), idat, iend}), "png",
       By(R::PngCriticalBadCrc)},
      {"a PLTE of 256 entries",
       Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", TFile(768)), idat}), "png", Size(3, 2)},
      {"a PLTE in an RGBA picture (a suggestion)",
       Join({sig, ihdr, PngChunk("PLTE", TFile(6)), idat}), "png", Size(3, 2)},
      {"a PLTE of no entries", Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", {}), idat}), "png",
       By(R::PngBadPlteLength)},
      {"a PLTE of 257 entries",
       Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", TFile(771)), idat}), "png",
       By(R::PngBadPlteLength)},
      {"a PLTE in an RGBA picture, not whole entries",
       Join({sig, ihdr, PngChunk("PLTE", TFile(5)), idat}), "png", Size(3, 2)},
      {"a PLTE of 256 entries and a byte",
       Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", TFile(769)), idat}), "png",
       By(R::PngBadPlteLength)},
      {"a PLTE of two bytes", Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", TFile(2)), idat}),
       "png", By(R::PngBadPlteLength)},
      {"two IHDR", Join({sig, ihdr, ihdr, idat, iend}), "png", By(R::PngSecondIhdr)},
      {"fcTL smaller than the picture", Join({sig, ihdr, actl, PngFctl(5, 5), idat, iend}), "apng",
       By(R::PngFirstFrameNotWhole)},
      {"fcTL with an offset", Join({sig, ihdr, actl, PngFctl(3, 2, 1, 0), idat, iend}), "apng",
       By(R::PngFirstFrameNotWhole)},
      {"ends inside IHDR", Cut(Join({sig, ihdr}), 20), "png", By(R::PngEndsInIhdr)},
      {"the first chunk is no IHDR", Join({sig, PngChunk("tEXt", TFile(13)), ihdr, idat}), "png",
       By(R::PngFirstChunkNotIhdr)},
      {"a chunk of 2^31 bytes", Join({sig, ihdr, {0x80, 0, 0, 0, 't', 'E', 'X', 't'}}), "png",
       By(R::PngChunkTooLong)},
      {"an IDAT of 2^31 bytes", Join({sig, ihdr, {0x80, 0, 0, 0, 'I', 'D', 'A', 'T'}}), "png",
       Size(3, 2)},
      {"two PLTE",
       Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", TFile(6)), PngChunk("PLTE", TFile(6)),
             idat}),
       "png", By(R::PngSecondPlte)},
      {"two fcTL", Join({sig, ihdr, actl, PngFctl(3, 2), PngFctl(3, 2), idat}), "apng",
       By(R::PngTwoFctl)},
      {"cut inside an ancillary chunk",
       Cut(Join({sig, ihdr, PngChunk("tEXt", Bytes("abcdef"))}), 43), "png", By(R::PngEndsInChunk)},
  });
}

// The screen and the first frame decide the size together: each side is the larger of the screen's
// side and the frame's offset plus its length. A frame of 3 x 3 at 5, 5 on a screen of 2 x 2 gives
// 5 + 3 = 8 each way, and a frame of 2 x 2 at 3, 4 on a screen of 0 x 0 gives 5 x 6.
TEST(BrowserSizes, Gif) {
  // The trailer byte that ends a GIF. Rows that leave it out test a file that stops early.
  const TFile end{';'};
  // A descriptor is 10 bytes: the introducer, then left, top, width and height of 2 bytes each,
  // then the flags. A cut 8 bytes in splits the height and is refused. A cut 9 bytes in loses only
  // the flags, and the rectangle counts: 4 + 3 = 7 wide, and 5 high, since the frame's 0 + 2 is
  // less than the screen's 5. The same file thus changes its answer from one byte to the next.
  ExpectCases({
      {"frame inside the screen", Join({GifHeader(5, 5), GifFrame(0, 0, 2, 2), end}), "gif",
       Size(5, 5)},
      {"GIF87a", Join({GifHeader(2, 2, "87a"), GifFrame(0, 0, 2, 2), end}), "gif", Size(2, 2)},
      {"first frame outside the screen widens it",
       Join({GifHeader(2, 2), GifFrame(5, 5, 3, 3), end}), "gif", Size(8, 8)},
      {"screen of 0 x 0", Join({GifHeader(0, 0), GifFrame(3, 4, 2, 2), end}), "gif", Size(5, 6)},
      {"only the first frame counts",
       Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2), GifFrame(0, 0, 9, 9), end}), "gif", Size(2, 2)},
      {"trailer before any frame", Join({GifHeader(2, 2), end}), "gif", Size(2, 2)},
      {"stray byte before the first frame", Join({GifHeader(2, 2), {0x07}, GifFrame(0, 0, 9, 9)}),
       "gif", Size(2, 2)},
      {"ends inside the first frame's data", Cut(Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2)}), 33),
       "gif", Size(2, 2)},
      {"unknown extension skipped",
       Join({GifHeader(2, 2),
             Bytes("!\x55\x02"
                   "ab"),
             {0},
             GifFrame(0, 0, 2, 2)}),
       "gif", Size(2, 2)},
      {"GIF88a", Join({GifHeader(2, 2, "88a"), GifFrame(0, 0, 2, 2), end}), "gif",
       By(R::UnshownFormat)},
      {"no frame and no trailer", GifHeader(2, 2), "gif", By(R::GifEndsBeforeImage)},
      {"ends inside the first descriptor", Cut(Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2)}), 24),
       "gif", By(R::GifEndsInDescriptor)},
      {"ends inside the first descriptor's height",
       Cut(Join({GifHeader(5, 5), GifFrame(4, 0, 3, 2)}), GifHeader(5, 5).size() + 8), "gif",
       By(R::GifEndsInDescriptor)},
      {"the first descriptor without its flags: its rectangle counts",
       Cut(Join({GifHeader(5, 5), GifFrame(4, 0, 3, 2)}), GifHeader(5, 5).size() + 9), "gif",
       Size(7, 5)},
      {"graphic control of 3 bytes",
       Join({GifHeader(2, 2), {'!', 0xF9, 3, 0, 0, 0, 0}, GifFrame(0, 0, 2, 2)}), "gif",
       By(R::GifControlNot4Bytes)},
      {"ends inside an extension",
       Join({GifHeader(2, 2), Bytes("!\xFE\x05"
                                    "ab")}),
       "gif", By(R::GifEndsInExtension)},
      {"more than 2^29 - 1 pixels", Join({GifHeader(46565, 23539), GifFrame(0, 0, 2, 2), end}),
       "gif", By(R::TooManyPixels)},
      {"trailer on a screen of 0 x 0", Join({GifHeader(0, 0), end}), "gif", By(R::ZeroSide)},
  });
}

// Most of the cuts here are placed by offsets found in the encoded file, not by fixed numbers,
// because the length of the tables before the scan is the encoder's choice.
TEST(BrowserSizes, Jpeg) {
  const TFile jpeg = MakeJpeg(6, 4, false);
  // Offset of the start-of-scan marker, FF DA. The search takes the first such pair and has no
  // other end, so the encoded file must hold the marker, and no earlier segment may contain that
  // pair by chance.
  size_t sos = 0;
  while (!(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  // The two length bytes after the marker are big-endian and count themselves but not the marker,
  // hence the extra 2. With three components the length is 12, so the scan's data starts at sos +
  // 14. The rows below cut at scan - 1, which is refused, and at scan, which is shown though no
  // byte of the scan's data is left.
  const size_t scan = sos + 2 + (size_t{jpeg[sos + 2]} << 8 | jpeg[sos + 3]);  // its first byte
  TFile zeroWidth = jpeg;
  // The bound keeps the width bytes at i + 7 and i + 8 inside the file.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // After FF C0 come 2 bytes of length, 1 of precision, 2 of height and 2 of width, which puts
      // the width at 7 and 8 from the marker. Both bytes are cleared, since one that stayed set
      // would leave a width other than 0.
      zeroWidth[i + 7] = zeroWidth[i + 8] = 0;
      break;
    }
  }
  ExpectCases({
      {"plain", jpeg, "jpeg", Size(6, 4)},
      {"EXIF orientation 6 turns it", JpegWithOrientation(jpeg, 6), "jpeg", Size(4, 6)},
      {"EXIF orientation 1", JpegWithOrientation(jpeg, 1), "jpeg", Size(6, 4)},
      {"EXIF orientation 9 is none", JpegWithOrientation(jpeg, 9), "jpeg", Size(6, 4)},
      {"cut inside the scan", Cut(jpeg, sos + 30), "jpeg", Size(6, 4)},
      {"cut before the scan", Cut(jpeg, sos), "jpeg", By(R::JpegEndsBeforeScan)},
      {"cut inside the start of scan", Cut(jpeg, scan - 1), "jpeg", By(R::JpegEndsBeforeScan)},
      {"cut after the start of scan", Cut(jpeg, scan), "jpeg", Size(6, 4)},
      {"width 0", zeroWidth, "jpeg", By(R::JpegHeader)},
      {"grey", MakeJpeg(6, 4, false, 1), "jpeg", Size(6, 4)},
      {"two components: no colour space", MakeJpeg(6, 4, false, 2), "jpeg", By(R::JpegColourSpace)},
      {"four components without a colour space's marker", MakeJpeg(6, 4, false, 4), "jpeg",
       Size(6, 4)},
  });
}

// The EXIF density correction, each row as Chromium 156 showed the same file (320 x 180 frames).
TEST(BrowserSizes, JpegExifDensity) {
  const TFile jpeg = MakeJpeg(320, 180, false);
  // A copy of the 320 x 180 picture with an EXIF block around the values a row cares about.
  // Resolutions get the denominator 1. Unit 2 is the inch and 3 the centimetre; nullopt leaves the
  // unit unset.
  const auto exif = [&](uint32_t dpiX, uint32_t dpiY, std::optional<uint16_t> unit, uint32_t x,
                        uint32_t y, std::optional<uint16_t> orientation = std::nullopt,
                        bool inIfd0 = false) {
    TJpegExif e;
    e.ResolutionsPerInch = {{dpiX, 1}, {dpiY, 1}};
    e.Unit = unit;
    e.PixelX = x;
    e.PixelY = y;
    e.Orientation = orientation;
    e.DimensionsInIfd0 = inIfd0;
    return JpegWithExif(jpeg, e);
  };
  // Built by hand because the lambda above fixes the denominator at 1: 288/2 is 144 dpi, so the
  // row has to give the same 160 x 90 as the one with 144/1. A reader that took the numerator
  // alone would work with 288 dpi.
  TJpegExif halfResolution;
  halfResolution.ResolutionsPerInch = {{288, 2}, {288, 2}};
  halfResolution.Unit = 2;
  halfResolution.PixelX = 160;
  halfResolution.PixelY = 90;
  // The size is scaled by 72 over the resolution, and only where the EXIF dimensions equal the
  // result. At 144 dpi 320 x 72 / 144 is 160 and 180 x 72 / 144 is 90; at 36 dpi both sides double
  // to 640 x 360. At 100 dpi the width would be 230.4, which 230 does not match. The orientation
  // turns the corrected size, so 160 x 90 becomes 90 x 160. Where a condition fails, the frame's
  // own 320 x 180 stands.
  ExpectCases({
      {"144 dpi, 160 x 90", exif(144, 144, 2, 160, 90), "jpeg", Size(160, 90)},
      {"the dimensions in IFD 0", exif(144, 144, 2, 160, 90, std::nullopt, true), "jpeg",
       Size(160, 90)},
      {"a resolution as 288/2", JpegWithExif(jpeg, halfResolution), "jpeg", Size(160, 90)},
      {"36 dpi enlarges", exif(36, 36, 2, 640, 360), "jpeg", Size(640, 360)},
      {"144 x 72 dpi", exif(144, 72, 2, 160, 180), "jpeg", Size(160, 180)},
      {"then the orientation's turn", exif(144, 144, 2, 160, 90, 6), "jpeg", Size(90, 160)},
      {"no unit", exif(144, 144, std::nullopt, 160, 90), "jpeg", Size(320, 180)},
      {"centimetres", exif(144, 144, 3, 160, 90), "jpeg", Size(320, 180)},
      {"dimensions that do not match", exif(144, 144, 2, 150, 90), "jpeg", Size(320, 180)},
      {"100 dpi: 230.4 is no whole match", exif(100, 100, 2, 230, 129), "jpeg", Size(320, 180)},
      {"0 dpi", exif(0, 0, 2, 160, 90), "jpeg", Size(320, 180)},
  });
}

// A PNG's eXIf chunk turns it as a JPEG's EXIF does; its density does not count. Each row as
// Chromium 156 showed the same file.
TEST(BrowserSizes, PngExif) {
  const TFile sig = PngSignature(), ihdr = PngIhdr(3, 2), idat = PngIdat(3, 2), iend = PngIend();
  // A bare TIFF block with nothing but the orientation set. An eXIf chunk holds the block without
  // the signature that JPEG puts in front of it, and one row adds that signature to see the block
  // passed over.
  const auto orientation = [](uint16_t value) {
    TJpegExif e;
    e.Orientation = value;
    return ExifTiff(e);
  };
  // Values that would count in a JPEG of the 6 x 4 used in the last row: 144 dpi halves it to
  // exactly the 3 x 2 stated here. That the row still expects 6 x 4 shows that PNG leaves the
  // density out, not that the dimensions failed to match.
  TJpegExif density;
  density.ResolutionsPerInch = {{144, 1}, {144, 1}};
  density.Unit = 2;
  density.PixelX = 3;
  density.PixelY = 2;
  const auto exif = [](const TFile& block, bool badCrc = false) {
    return PngChunk("eXIf", block, badCrc);
  };
  // The turned block serves in three places: before IDAT, where it counts; after IDAT, where it
  // does not; and behind another eXIf, where the earlier one wins.
  const TFile turned = exif(orientation(6));
  // Orientations 6 and 8 are quarter turns and swap the sides, while 3 is a half turn and keeps
  // them. The signature row gives its string_view a length of 6, because the text ends in two NUL
  // bytes that a plain C string would lose.
  ExpectCases({
      {"orientation 6 turns it", Join({sig, ihdr, turned, idat, iend}), "png", Size(2, 3)},
      {"orientation 8 turns it", Join({sig, ihdr, exif(orientation(8)), idat, iend}), "png",
       Size(2, 3)},
      {"orientation 3 does not", Join({sig, ihdr, exif(orientation(3)), idat, iend}), "png",
       Size(3, 2)},
      {"after IDAT it is too late", Join({sig, ihdr, idat, turned, iend}), "png", Size(3, 2)},
      {"the first eXIf counts", Join({sig, ihdr, exif(orientation(3)), turned, idat, iend}), "png",
       Size(3, 2)},
      {"a bad CRC skips it", Join({sig, ihdr, exif(orientation(6), true), idat, iend}), "png",
       Size(3, 2)},
      {"with JPEG's Exif signature it is no TIFF block",
       Join({sig, ihdr, exif(Join({Bytes(std::string_view("Exif\0\0", 6)), orientation(6)})), idat,
             iend}),
       "png", Size(3, 2)},
      {"the density does not count",
       Join({sig, PngIhdr(6, 4), exif(ExifTiff(density)), PngIdat(6, 4), iend}), "png", Size(6, 4)},
  });
}

TEST(BrowserSizes, Webp) {
  const TFile lossy = WebpLossy();
  // The file without its 12 bytes of RIFF, size and WEBP, so it starts at the picture's own chunk,
  // ready to be put behind the header chunk of an extended file.
  const TFile frame(lossy.begin() + 12, lossy.end());
  TFile shortRiff = lossy;
  // Byte 4 is the low byte of the little-endian RIFF size, which counts from WEBP on. Ten bytes
  // cover those four letters and 6 of the 8 bytes of the next chunk's header, so the chunk cannot
  // fit.
  shortRiff[4] = 10;
  // The RIFF size promises a frame after the header chunks; the file ends before it.
  TFile cutBeforeTheFrame = WebpExtended(3, 2, 0, {});
  // Adds the missing frame's length to the RIFF size without adding the frame. Only the low byte
  // is changed, so the sum has to stay below 256. This makes the difference between a file that
  // was cut (WebpNoFrame) and one that says itself that it has no frame (WebpContainer).
  cutBeforeTheFrame[4] = static_cast<uint8_t>(cutBeforeTheFrame[4] + frame.size());
  // The canvas of an extended file has to agree with its frame: 3 x 2 around the 3 x 2 frame is
  // shown, and 10 x 10 around the same frame is refused. A cut inside the frame's data leaves the
  // size known.
  ExpectCases({
      {"lossy", lossy, "webp", Size(3, 2)},
      {"lossless", WebpLossless(), "webp", Size(3, 2)},
      {"extended", WebpExtended(3, 2, 0, frame), "webp", Size(3, 2)},
      {"cut inside the frame", Cut(lossy, 40), "webp", Size(3, 2)},
      {"canvas larger than the frame", WebpExtended(10, 10, 0, frame), "webp",
       By(R::WebpContainer)},
      {"extended without a frame", WebpExtended(3, 2, 0, {}), "webp", By(R::WebpContainer)},
      {"RIFF size below the chunks", shortRiff, "webp", By(R::WebpContainer)},
      {"cut before the first frame", cutBeforeTheFrame, "webp", By(R::WebpNoFrame)},
  });
}

TEST(BrowserSizes, Avif) {
  // Skips the whole test, not a single row: each picture here comes from the encoder, so without
  // one there is nothing to measure.
  if (!HasAvifEncoder()) GTEST_SKIP() << "no AVIF encoder in this build (its rows are AVIFs)";
  const TFile plain = Avif(8, 6);
  // The crop comes before the turn: an aperture of 4 x 2 out of 8 x 6, then a quarter turn, gives
  // 2 x 4. Half turns and mirrors keep the sides. The same aperture at 2, 2 instead of the corner
  // has no effect, so that picture keeps its 8 x 6.
  ExpectCases({
      {"plain", plain, "avif", Size(8, 6)},
      {"quarter turn", Avif(8, 6, {.QuarterTurns = 1}), "avif", Size(6, 8)},
      {"half turn", Avif(8, 6, {.QuarterTurns = 2}), "avif", Size(8, 6)},
      {"mirror", Avif(8, 6, {.MirrorAxis = 1}), "avif", Size(8, 6)},
      {"aperture at the corner crops", Avif(8, 6, {.CropWidth = 4, .CropHeight = 2}), "avif",
       Size(4, 2)},
      {"aperture elsewhere is ignored",
       Avif(8, 6, {.CropX = 2, .CropY = 2, .CropWidth = 4, .CropHeight = 2}), "avif", Size(8, 6)},
      {"crop, then turn", Avif(8, 6, {.QuarterTurns = 1, .CropWidth = 4, .CropHeight = 2}), "avif",
       Size(2, 4)},
      {"cut in half", Cut(plain, plain.size() / 2), "avif", By(R::AvifBoxEndsEarly)},
  });
}

// The meta box among a file's top-level boxes.
TIsoBox& MetaBox(std::vector<TIsoBox>& boxes) {
  // The result refers into the caller's vector, so an edit through it changes the tree that is
  // written back. There must be a meta box, as the iterator is used without a check, and adding to
  // the outer vector afterwards can leave the reference stale.
  return *std::find_if(boxes.begin(), boxes.end(),
                       [](const TIsoBox& b) { return b.Type == "meta"; });
}

// A big-endian 32-bit field at at.
void PutBe32(TFile& bytes, size_t at, uint32_t value) {
  // The highest byte goes first: 0x10000001 becomes 10 00 00 01. The four bytes are overwritten in
  // place, so at + 3 must lie inside the file and nothing after the field moves.
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The file with its boxes edited.
TFile EditedBoxes(const TFile& file, const std::function<void(std::vector<TIsoBox>&)>& edit) {
  // The file is parsed into a tree, the edit changes the tree, and the result is written as new
  // bytes. The input is const and stays as it was, so many rows can start from one encoded
  // picture.
  std::vector<TIsoBox> boxes = ReadIsoBoxes(file);
  edit(boxes);
  return WriteIsoBoxes(boxes);
}

// The container rules of Chromium's AVIF parser, each row as Chromium 156 showed the same edit of
// a file libavif wrote (ftyp; meta with hdlr, pitm, iloc, iinf, iprp; mdat).
TEST(BrowserSizes, AvifContainerRules) {
  if (!HasAvifEncoder()) GTEST_SKIP() << "no AVIF encoder in this build (its rows are AVIFs)";
  const TFile plain = Avif(8, 6);
  const auto edited = [&plain](const std::function<void(std::vector<TIsoBox>&)>& edit) {
    return EditedBoxes(plain, edit);
  };
  // The file without the boxes of one type among meta's direct children. Boxes further down, such
  // as those inside iprp, are out of its reach.
  const auto removed = [&](std::string_view type) {
    return edited([&](std::vector<TIsoBox>& boxes) {
      std::erase_if(MetaBox(boxes).Boxes, [&](const TIsoBox& b) { return b.Type == type; });
    });
  };
  const auto twice = [&](std::string_view type) {
    return edited([&](std::vector<TIsoBox>& boxes) {
      std::vector<TIsoBox>& in = MetaBox(boxes).Boxes;
      // The second box is an exact copy and goes to the end of meta, so a row fails on there being
      // two of them and not on what the second one says.
      const TIsoBox copy = MetaBox(boxes).Box(type);
      in.push_back(copy);
    });
  };
  // Hands over only the payload of a direct child of meta. For these boxes it starts with a
  // version byte and three bytes of flags, so p[0] is the version, and the fields the rows edit
  // come from offset 4 on.
  const auto inMeta = [&](std::string_view type, const std::function<void(TFile&)>& edit) {
    return edited([&](std::vector<TIsoBox>& boxes) { edit(MetaBox(boxes).Box(type).Payload); });
  };
  // Gives the whole box, not only its payload, so that a row can rename it. Renaming takes a
  // property away without removing it: ipma refers to properties by position, and deleting one
  // would shift the numbers of those behind it.
  const auto property = [&](std::string_view type, const std::function<void(TIsoBox&)>& edit) {
    return edited([&](std::vector<TIsoBox>& boxes) {
      edit(MetaBox(boxes).Box("iprp").Box("ipco").Box(type));
    });
  };
  // The offset of the first match. Without a match it is the size of the bytes, which is no valid
  // index, so the callers may only look for text the box is known to hold.
  const auto find = [](const TFile& bytes, std::string_view text) {
    return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) -
                               bytes.begin());
  };
  // iloc of version 0 with 4-byte offsets and lengths: the first extent's length at 18.
  const auto noLength = [](TFile& iloc) { std::fill(iloc.begin() + 18, iloc.begin() + 22, 0); };
  // Offsets used in the rows: in hdlr the handler type stands at 8, after the version, the flags
  // and 4 reserved bytes; in iinf the version of an entry is the byte right after its letters
  // infe, hence find + 4. Each row breaks one rule, so that the refusal's code tells which check
  // answered.
  ExpectCases({
      {"as written", plain, "avif", Size(8, 6)},
      {"only ftyp", Join({WriteIsoBoxes({ReadIsoBoxes(plain)[0]})}), "avif", By(R::AvifNoMeta)},
      {"meta of version 1",
       edited([&](std::vector<TIsoBox>& boxes) { MetaBox(boxes).Head[0] = 1; }), "avif",
       By(R::AvifMetaVersion)},
      {"no hdlr", removed("hdlr"), "avif", By(R::AvifNoPictureHandler)},
      {"hdlr after pitm", edited([&](std::vector<TIsoBox>& boxes) {
         // The boxes are all still there and only their order changes, so the refusal comes from
         // hdlr not being the first child of meta.
         std::swap(MetaBox(boxes).Boxes[0], MetaBox(boxes).Boxes[1]);
       }),
       "avif", By(R::AvifNoPictureHandler)},
      {"a handler other than pict",
       inMeta("hdlr", [](TFile& p) { std::copy_n("vide", 4, p.begin() + 8); }), "avif",
       By(R::AvifNoPictureHandler)},
      {"two pitm", twice("pitm"), "avif", By(R::AvifDuplicateBox)},
      {"two iloc", twice("iloc"), "avif", By(R::AvifDuplicateBox)},
      {"two iprp", twice("iprp"), "avif", By(R::AvifDuplicateBox)},
      {"no pitm", removed("pitm"), "avif", By(R::AvifNoPrimaryItem)},
      {"no iinf", removed("iinf"), "avif", By(R::AvifPrimaryItemType)},
      {"an HEVC item",
       inMeta("iinf", [&](TFile& p) { std::copy_n("hvc1", 4, &p[find(p, "av01")]); }), "avif",
       By(R::AvifPrimaryItemType)},
      {"a later infe for the item, typed Exif",
       inMeta("iinf",
              [](TFile& p) {
                // The low byte of the 16-bit count at offset 4. Without raising it the entry added
                // below would lie past the number of entries announced.
                ++p[5];  // the entry count
                // The entry's size of 21 is 4 for the size, 4 for infe, 4 for version 2 and the
                // flags, 2 for item 1, 2 for the protection index, 4 for the type and 1 for an
                // empty name. Item 1 is the picture itself, so it now has two entries, and the
                // expected refusal means that the later type counts.
                const TFile exif = Join(
                    {{0, 0, 0, 21}, Bytes("infe"), {2, 0, 0, 0, 0, 1, 0, 0}, Bytes("Exif"), {0}});
                p.insert(p.end(), exif.begin(), exif.end());
              }),
       "avif", By(R::AvifPrimaryItemType)},
      {"infe of version 1", inMeta("iinf", [&](TFile& p) { p[find(p, "infe") + 4] = 1; }), "avif",
       By(R::AvifPrimaryItemType)},
      {"no iloc", removed("iloc"), "avif", By(R::AvifNoItemData)},
      {"an extent of length 0", inMeta("iloc", noLength), "avif", By(R::AvifNoItemData)},
      {"no ipco", edited([&](std::vector<TIsoBox>& boxes) {
         // iprp and its ipma stay; only the container of the properties goes, so the associations
         // are left with nothing to refer to.
         std::erase_if(MetaBox(boxes).Box("iprp").Boxes,
                       [](const TIsoBox& b) { return b.Type == "ipco"; });
       }),
       "avif", By(R::AvifNoProperties)},
      {"no ispe", property("ispe", [](TIsoBox& b) { b.Type = "zzzz"; }), "avif", By(R::AvifNoSize)},
      {"no av1C", property("av1C", [](TIsoBox& b) { b.Type = "zzzz"; }), "avif",
       By(R::AvifNoCodecConfiguration)},
      {"an association past the properties", edited([&](std::vector<TIsoBox>& boxes) {
         std::vector<TIsoBox>& ipco = MetaBox(boxes).Box("iprp").Box("ipco").Boxes;
         // Only the first property, ispe, is left, while ipma still names the others by number.
         // The size could be read, yet the picture is refused for the numbers that lead nowhere.
         ipco.erase(ipco.begin() + 1, ipco.end());
       }),
       "avif", By(R::AvifMissingProperty)},
      {"the first ispe counts", edited([&](std::vector<TIsoBox>& boxes) {
         std::vector<TIsoBox>& ipco = MetaBox(boxes).Box("iprp").Box("ipco").Boxes;
         // A copy, as its width is changed below. An ispe payload is 4 bytes of version and flags,
         // then the width at 4 to 7 and the height at 8 to 11, so byte 7 is the width's low byte
         // and 8 becomes 64.
         const TIsoBox first = ipco[0];
         ipco[1] = first;          // the second associated property: an ispe of 8 x 6 ...
         ipco[1].Payload[7] = 64;  // ... made 64 wide
       }),
       "avif", Size(8, 6)},
  });
}

// A box with a payload and no boxes of its own, for adding to a tree that ReadIsoBoxes gave.
TIsoBox Leaf(std::string type, TFile payload) {
  TIsoBox box;
  box.Type = std::move(type);
  box.Payload = std::move(payload);
  return box;
}

// Chromium's AVIF parser reads every box of meta in full, used or not, checks every item's
// associations, and keeps its decoder's size limits; each row as Chromium 156 showed the same
// edit.
TEST(BrowserSizes, AvifBoxesReadInFull) {
  if (!HasAvifEncoder()) GTEST_SKIP() << "no AVIF encoder in this build (its rows are AVIFs)";
  const TFile plain = Avif(8, 6);
  const auto edited = [&plain](const std::function<void(std::vector<TIsoBox>&)>& edit) {
    return EditedBoxes(plain, edit);
  };
  const auto inMeta = [&](std::string_view type, const std::function<void(TFile&)>& edit) {
    return edited([&](std::vector<TIsoBox>& boxes) { edit(MetaBox(boxes).Box(type).Payload); });
  };
  const auto property = [&](std::string_view type, const std::function<void(TFile&)>& edit) {
    return edited([&](std::vector<TIsoBox>& boxes) {
      edit(MetaBox(boxes).Box("iprp").Box("ipco").Box(type).Payload);
    });
  };
  // A property no item is associated with, added at the end of ipco.
  const auto unused = [&](std::string type, TFile payload) {
    return edited([&](std::vector<TIsoBox>& boxes) {
      // At the end, because ipma counts properties from 1 by their position: the numbers already
      // in use keep their meaning, and no item refers to the new one.
      MetaBox(boxes).Box("iprp").Box("ipco").Boxes.push_back(Leaf(type, payload));
    });
  };
  // Changes only the size stated in ispe, not the coded picture, which stays 8 x 6. This lets the
  // rows reach the size limits without encoding a huge picture.
  const auto sized = [&](uint32_t width, uint32_t height) {
    return property("ispe", [&](TFile& p) {
      PutBe32(p, 4, width);
      PutBe32(p, 8, height);
    });
  };
  // The item's associations (ipma of version 0: entries of one byte from 11, ispe, pixi, av1C
  // and colr, then irot where the picture is turned) edited in a file.
  const auto ipma = [&](const TFile& file, const std::function<void(TFile&)>& edit) {
    // In an entry of ipma the high bit marks the property as essential and the lower seven bits
    // are its number from 1 on, with 0 for none. 0x85 is thus property 5, essential, and 0x05 the
    // same property, not essential.
    return EditedBoxes(file, [&](std::vector<TIsoBox>& boxes) {
      edit(MetaBox(boxes).Box("iprp").Box("ipma").Payload);
    });
  };
  const TFile turned = Avif(8, 6, {.QuarterTurns = 1});
  // plain has four properties, so this one gets the number 5. No item is associated with it until
  // a row writes 0x85 or 0x05 over the entry for colr.
  const TFile withA1lx = unused("a1lx", {0, 0, 0, 0, 0, 0, 0});
  // colr renamed: a property of a type the browser does not know, associated with the item.
  const TFile unknown = edited([&](std::vector<TIsoBox>& boxes) {
    // Renaming takes the nclx colours away and leaves the association in place. The file therefore
    // serves two sets of rows: those on unknown properties and those on a picture without nclx.
    MetaBox(boxes).Box("iprp").Box("ipco").Box("colr").Type = "zzzz";
  });
  // pixi's and colr's associations turned to two ICC profiles.
  const TFile twoIcc = edited([](std::vector<TIsoBox>& boxes) {
    TIsoBox& iprp = MetaBox(boxes).Box("iprp");
    for (int i = 0; i < 2; ++i)
      iprp.Box("ipco").Boxes.push_back(Leaf("colr", Join({Bytes("prof"), {1, 2}})));
    // The two new boxes are properties 5 and 6. The entries at 12 and 14 were those of pixi and
    // colr, so the item ends up with two ICC profiles and no nclx, and its association count does
    // not change.
    iprp.Box("ipma").Payload[12] = 5;
    iprp.Box("ipma").Payload[14] = 6;
  });
  // With alpha, a second item: ipco holds ispe, pixi, av1C and colr of the colour, then pixi,
  // av1C and auxC of the alpha plane; its associations follow the colour's, from 18 on: ispe
  // (shared), pixi, av1C, auxC.
  const TFile alpha = Avif(8, 6, {.Alpha = true});
  // Adds a property and makes it the alpha item's in place of the shared ispe. It returns the tree
  // and not the file, so that a caller can go on editing, as unknownBoxes does.
  const auto alphaWith = [&](std::string type, TFile payload) {
    std::vector<TIsoBox> boxes = ReadIsoBoxes(alpha);
    std::vector<TIsoBox>& ipco = MetaBox(boxes).Box("iprp").Box("ipco").Boxes;
    ipco.push_back(Leaf(type, payload));
    // After the push the size of ipco is the new property's number counted from 1: seven
    // properties were there, so the entry becomes 8. The colour item keeps its own entry for ispe
    // and stays 8 x 6.
    MetaBox(boxes).Box("iprp").Box("ipma").Payload[18] = static_cast<uint8_t>(ipco.size());
    return boxes;
  };
  const auto alphaSized = [&](uint32_t width, uint32_t height) {
    // Twelve bytes: version and flags left at 0, then the two sides.
    TFile ispe(12, 0);
    PutBe32(ispe, 4, width);
    PutBe32(ispe, 8, height);
    return WriteIsoBoxes(alphaWith("ispe", ispe));
  };
  // The alpha file with its properties and iloc edited (version 0, 4-byte offsets and lengths:
  // the colour's length at 18, the alpha's at 32).
  const auto alphaEdited = [&](const std::function<void(std::vector<TIsoBox>&, TFile&)>& edit) {
    // Hands over the list of properties and the payload of iloc together, because the row on a
    // depth plane has to change both in one edit.
    return EditedBoxes(alpha, [&](std::vector<TIsoBox>& boxes) {
      edit(MetaBox(boxes).Box("iprp").Box("ipco").Boxes, MetaBox(boxes).Box("iloc").Payload);
    });
  };
  std::vector<TIsoBox> unknownBoxes = alphaWith("zzzz", {1});
  // Sets the essential bit, so the entry 8 becomes 0x88. The alpha item then has an essential
  // property of an unknown type and no ispe. The row expects 8 x 6: such an item is left out and
  // its missing size is not held against the picture.
  MetaBox(unknownBoxes).Box("iprp").Box("ipma").Payload[18] |= 0x80;
  const TFile alphaUnknown = WriteIsoBoxes(unknownBoxes);
  // The alpha item typed Exif, and without ispe.
  const TFile notAPicture = EditedBoxes(alpha, [](std::vector<TIsoBox>& boxes) {
    TFile& iinf = MetaBox(boxes).Box("iinf").Payload;
    const std::string_view av01 = "av01";
    // find_end takes the last av01 in iinf, which is the alpha item's entry. A search from the
    // front would find the colour item and change what the primary picture is.
    std::copy_n("Exif", 4, std::find_end(iinf.begin(), iinf.end(), av01.begin(), av01.end()));
    // Number 0 stands for no property, so the association with ispe is gone while the bytes after
    // it keep their places.
    MetaBox(boxes).Box("iprp").Box("ipma").Payload[18] = 0;
  });
  const R bad = R::AvifBoxMalformed;
  // The limits, by number: 0x10000000 is 256 MiB and still passes, one byte more does not. 32768 x
  // 8192 is exactly 2^28 pixels and is shown; 16385 x 16384 is 16384 pixels more and is refused;
  // 32769 x 6 is small in area, so its side alone refuses it. Rows that set p[12] = 4 give the
  // entry of pixi the number of colr, which makes the item name its nclx box twice.
  ExpectCases({
      {"hdlr of version 1", inMeta("hdlr", [](TFile& p) { p[0] = 1; }), "avif", By(bad)},
      {"hdlr with pre_defined set", inMeta("hdlr", [](TFile& p) { p[4] = 1; }), "avif", By(bad)},
      {"hdlr with a reserved bit set", inMeta("hdlr", [](TFile& p) { p[12] = 1; }), "avif",
       By(bad)},
      {"hdlr whose name has no end", inMeta("hdlr", [](TFile& p) { p.back() = 'x'; }), "avif",
       By(bad)},
      {"ispe of version 1", property("ispe", [](TFile& p) { p[0] = 1; }), "avif", By(bad)},
      {"pixi of depth 9", property("pixi", [](TFile& p) { std::fill(p.begin() + 5, p.end(), 9); }),
       "avif", By(bad)},
      {"av1C without its marker", property("av1C", [](TFile& p) { p[0] &= 0x7F; }), "avif",
       By(bad)},
      {"an unused irot with reserved bits", unused("irot", {0x80}), "avif", By(bad)},
      {"an unused a1op past operating point 31", unused("a1op", {32}), "avif", By(bad)},
      {"an unused property of an unknown type", unused("zzzz", {1, 2, 3}), "avif", Size(8, 6)},
      {"an empty idat", edited([&](std::vector<TIsoBox>& boxes) {
         MetaBox(boxes).Boxes.push_back(Leaf("idat", {}));
       }),
       "avif", By(bad)},
      {"ipma twice for the item", edited([&](std::vector<TIsoBox>& boxes) {
         TIsoBox& iprp = MetaBox(boxes).Box("iprp");
         // The second ipma repeats the first, so no association contradicts another; the item
         // being listed twice is what refuses the file.
         iprp.Boxes.push_back(iprp.Box("ipma"));
       }),
       "avif", By(bad)},
      {"an essential property 0", ipma(plain, [](TFile& p) { p[12] = 0x80; }), "avif", By(bad)},
      {"an essential a1lx", ipma(withA1lx, [](TFile& p) { p[14] = 0x85; }), "avif", By(bad)},
      {"an a1lx not essential", ipma(withA1lx, [](TFile& p) { p[14] = 0x05; }), "avif", Size(8, 6)},
      {"an irot not essential", ipma(turned, [](TFile& p) { p[15] = 0x05; }), "avif", By(bad)},
      {"pixi of depth 10, av1C of 8",
       property("pixi", [](TFile& p) { std::fill(p.begin() + 5, p.end(), 10); }), "avif", By(bad)},
      {"an essential property of an unknown type", ipma(unknown, [](TFile& p) { p[14] = 0x84; }),
       "avif", By(bad)},
      {"an unknown property not essential", unknown, "avif", Size(8, 6)},
      {"alpha without ispe", ipma(alpha, [](TFile& p) { p[18] = 0; }), "avif", By(bad)},
      {"alpha of width 0", alphaSized(0, 6), "avif", By(bad)},
      {"alpha of 40000 x 10", alphaSized(40000, 10), "avif", By(R::AvifTooLarge)},
      {"alpha of another size", alphaSized(50, 50), "avif", Size(8, 6)},
      {"a second item that is no picture, without ispe", notAPicture, "avif", Size(8, 6)},
      {"alpha with an unknown essential property, without ispe", alphaUnknown, "avif", Size(8, 6)},
      {"alpha without av1C", ipma(alpha, [](TFile& p) { p[20] = 0; }), "avif",
       By(R::AvifNoCodecConfiguration)},
      {"alpha of pixi depth 10",
       alphaEdited([](std::vector<TIsoBox>& ipco, TFile&) { ipco[4].Payload.back() = 10; }), "avif",
       By(bad)},
      {"colour data over 256 MiB",
       alphaEdited([&](std::vector<TIsoBox>&, TFile& iloc) { PutBe32(iloc, 18, 0x10000001); }),
       "avif", By(bad)},
      {"alpha data over 256 MiB",
       alphaEdited([&](std::vector<TIsoBox>&, TFile& iloc) { PutBe32(iloc, 32, 0x10000001); }),
       "avif", By(bad)},
      {"colour data of 256 MiB",
       alphaEdited([&](std::vector<TIsoBox>&, TFile& iloc) { PutBe32(iloc, 18, 0x10000000); }),
       "avif", Size(8, 6)},
      {"a depth plane over 256 MiB", alphaEdited([&](std::vector<TIsoBox>& ipco, TFile& iloc) {
         std::string_view urn = "urn:mpeg:mpegB:cicp:systems:auxiliary:depth";
         // Property 7, the auxC of the second item, now names a depth plane instead of alpha:
         // version and flags, the name, and the zero byte that ends it. The item's length is then
         // set as in the row for alpha data over 256 MiB, but here the picture is shown, so the
         // limit does not hold for an item of this kind.
         ipco[6].Payload = Join({{0, 0, 0, 0}, Bytes(urn), {0}});
         PutBe32(iloc, 32, 0x10000001);
       }),
       "avif", Size(8, 6)},
      {"two nclx colr boxes", ipma(plain, [](TFile& p) { p[12] = 4; }), "avif", By(bad)},
      {"two ICC colr boxes", twoIcc, "avif", By(bad)},
      {"nclx, the item cut", Cut(plain, plain.size() - 4), "avif", Size(8, 6)},
      {"no nclx, the item cut", Cut(unknown, unknown.size() - 4), "avif", By(bad)},
      {"no nclx, the item whole", unknown, "avif", Size(8, 6)},
      {"32768 wide", sized(32768, 8192), "avif", Size(32768, 8192)},
      {"32769 wide", sized(32769, 6), "avif", By(R::AvifTooLarge)},
      {"16385 x 16384", sized(16385, 16384), "avif", By(R::AvifTooLarge)},
  });
}

TEST(BrowserSizes, Bmp) {
  // 8 bits with colours used 300, which counts as the 256 a picture of 8 bits may use, and a
  // table of two colours: the table runs past the end of the file, and the browser refuses. The
  // same with the pixels' offset left inside the table, and the rest of the 256 entries after
  // the pixels: shown (the table is cut short).
  TFile tablePastTheEnd = MakeBmpFile(3, 2, 8);
  // The count of colours used stands at 46, which is 14 bytes of file header plus 32 into the info
  // header, low byte first: 44 + 1 x 256 is 300.
  tablePastTheEnd[46] = 44;  // 300
  tablePastTheEnd[47] = 1;
  TFile tableCutShort = tablePastTheEnd;
  // The 254 entries that are missing from 256, of 4 bytes each. The value of the bytes does not
  // matter, only that the table no longer runs past the end.
  tableCutShort.insert(tableCutShort.end(), 254 * 4, 0x40);
  // 16 bits with bit fields: the three masks after the 40-byte header, the pixel data after them.
  const auto withMasks = [](std::initializer_list<uint32_t> masks) {
    // Header of 40 bytes and compression 3, the bit fields. The helper writes no masks: the row
    // that uses the same call without this lambda has its pixel data where they should be and is
    // refused.
    TFile bmp = MakeBmpFile(3, 2, 16, 40, 3);
    TFile bytes;
    for (const uint32_t mask : masks) {
      // Low byte first: 0xF800 is written as 00 F8 00 00.
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(mask >> (8 * i)));
    }
    // 14 bytes of file header and 40 of info header come to 54, the place where a reader looks for
    // the masks.
    bmp.insert(bmp.begin() + 54, bytes.begin(), bytes.end());
    // Three masks are 12 bytes, by which both fields grow. Only their low bytes are touched, which
    // works as long as the sums stay below 256; these files are small enough.
    bmp[2] = static_cast<uint8_t>(bmp[2] + bytes.size());    // the file's size
    bmp[10] = static_cast<uint8_t>(bmp[10] + bytes.size());  // the pixel data's offset
    return bmp;
  };
  // The cut at 60 falls 2 bytes into the second mask, as the masks start at 54. A negative height
  // means rows from the top down and is shown as its absolute value, while a negative width is
  // refused. A side of 65535 passes and 65536 does not, whatever the area; 40000 x 40000 passes
  // that check and fails on its 1600000000 pixels.
  ExpectCases({
      {"Windows header", MakeBmpFile(3, 2), "bmp", Size(3, 2)},
      {"top-down", MakeBmpFile(3, -2), "bmp", Size(3, 2)},
      {"core header", MakeBmpFile(3, 2, 24, 12), "bmp", Size(3, 2)},
      {"OS/2 2.x header of 64 bytes", MakeBmpFile(3, 2, 24, 64), "bmp", Size(3, 2)},
      {"OS/2 2.x header of 16 bytes", MakeBmpFile(3, 2, 24, 16), "bmp", Size(3, 2)},
      {"OS/2 2.x header of 42 bytes", MakeBmpFile(3, 2, 24, 42), "bmp", Size(3, 2)},
      {"V5 header", MakeBmpFile(3, 2, 24, 124), "bmp", Size(3, 2)},
      {"2 bits", MakeBmpFile(3, 2, 2), "bmp", Size(3, 2)},
      {"bit fields, 16 bits", withMasks({0xF800, 0x07E0, 0x001F}), "bmp", Size(3, 2)},
      {"bit fields, no channel in a mask", withMasks({0xF800, 0, 0x001F}), "bmp", Size(3, 2)},
      {"bit fields, masks that overlap", withMasks({0xFF00, 0x0FF0, 0x000F}), "bmp", Size(3, 2)},
      {"bit fields, a mask with a gap", withMasks({0xF800, 0x07E0, 0x0011}), "bmp",
       By(R::BmpBitMasks)},
      {"bit fields, a mask past 16 bits", withMasks({0xF800, 0x07E0, 0x10000}), "bmp",
       By(R::BmpBitMasks)},
      {"bit fields, pixel data where the masks are", MakeBmpFile(3, 2, 16, 40, 3), "bmp",
       By(R::BmpBitMasks)},
      {"bit fields, cut inside the masks", Cut(withMasks({0xF800, 0x07E0, 0x001F}), 60), "bmp",
       By(R::BmpEndsInHeaders)},
      {"RLE8", MakeBmpFile(3, 2, 8, 40, 1, false), "bmp", Size(3, 2)},
      {"OS/2 RLE24", MakeBmpFile(3, 2, 24, 64, 4, false), "bmp", Size(3, 2)},
      {"no pixel data", MakeBmpFile(3, 2, 24, 40, 0, false), "bmp", Size(3, 2)},
      {"side of 65535", MakeBmpFile(2, 65535, 24, 40, 0, false), "bmp", Size(2, 65535)},
      {"header of 50 bytes", MakeBmpFile(3, 2, 24, 50), "bmp", By(R::BmpInfoHeaderSize)},
      {"header of 68 bytes", MakeBmpFile(3, 2, 24, 68), "bmp", By(R::BmpInfoHeaderSize)},
      {"width 0", MakeBmpFile(0, 2), "bmp", By(R::BmpZeroOrNegativeSide)},
      {"negative width", MakeBmpFile(-3, 2, 24, 40, 0, false), "bmp", By(R::BmpZeroOrNegativeSide)},
      {"side of 65536", MakeBmpFile(2, 65536, 24, 40, 0, false), "bmp", By(R::BmpSideTooLarge)},
      {"more than 2^29 - 1 pixels", MakeBmpFile(40000, 40000, 24, 40, 0, false), "bmp",
       By(R::TooManyPixels)},
      {"1 x 1509949441", MakeBmpFile(1, 1509949441, 24, 40, 0, false), "bmp",
       By(R::BmpSideTooLarge)},
      {"top-down with an OS/2 header", MakeBmpFile(3, -2, 24, 64), "bmp", Size(3, 2)},
      {"7 bits", MakeBmpFile(3, 2, 7), "bmp", By(R::BmpBitDepth)},
      {"16 bits in a core header", MakeBmpFile(3, 2, 16, 12), "bmp", By(R::BmpBitDepth)},
      {"bit fields, 24 bits", MakeBmpFile(3, 2, 24, 40, 3), "bmp", By(R::BmpCompression)},
      {"RLE4 with 8 bits", MakeBmpFile(3, 2, 8, 40, 2, false), "bmp", By(R::BmpCompression)},
      {"JPEG inside", MakeBmpFile(3, 2, 0, 40, 4, false), "bmp", By(R::BmpCompression)},
      {"OS/2 Huffman", MakeBmpFile(3, 2, 1, 64, 3, false), "bmp", By(R::BmpCompression)},
      {"compression 9", MakeBmpFile(3, 2, 24, 40, 9), "bmp", By(R::BmpCompression)},
      {"cut inside the header", Cut(MakeBmpFile(3, 2), 30), "bmp", By(R::BmpEndsInHeaders)},
      {"colour table past the end of the file", tablePastTheEnd, "bmp",
       By(R::BmpColourTablePastEnd)},
      {"colour table overlapping the pixels", tableCutShort, "bmp", Size(3, 2)},
  });
}

TEST(BrowserSizes, IcoAndCur) {
  TFile iconInDirectory = MakeIco({{16, 16, 32}});
  // The header is 6 bytes and an entry 16, with the offset of the data at 12 in it. The value 6
  // points the icon at its own directory entry.
  PutLE32(iconInDirectory, 6 + 12, 6);  // the image's offset
  // Of two icons, the smaller's data starts one byte before the directory's end.
  TFile smallerInDirectory = MakeIco({{16, 16, 32}, {32, 32, 32}});
  // The directory ends at 6 + 32 = 38, so 37 is the last offset that still lies in it. The entry
  // changed is that of the 16 x 16 icon, which would not be chosen, and the file is refused all
  // the same.
  PutLE32(smallerInDirectory, 6 + 12, 6 + 2 * 16 - 1);
  TFile smallerPastTheEnd = MakeIco({{16, 16, 32}, {32, 32, 32}});
  // The same entry with an offset far past the end. In contrast to the case above this does not
  // matter for an icon that is not chosen, and the 32 x 32 one is shown.
  PutLE32(smallerPastTheEnd, 6 + 12, 99999);
  // The size comes from the directory: the file cut at 40 keeps only 18 bytes after its 22 of
  // header and entry and still gives 16 x 16. The file without entries gets ten more bytes, as a
  // file of 13 bytes or fewer can be refused as too short before its directory is looked at.
  ExpectCases({
      {"one icon", MakeIco({{16, 16, 32}}), "ico", Size(16, 16)},
      {"the largest wins, first", MakeIco({{32, 32, 32}, {16, 16, 32}}), "ico", Size(32, 32)},
      {"the largest wins, last", MakeIco({{16, 16, 32}, {32, 32, 32}}), "ico", Size(32, 32)},
      {"size before depth", MakeIco({{16, 16, 32}, {32, 32, 8}}), "ico", Size(32, 32)},
      {"width byte 0 is 256", MakeIco({{0, 0, 32}}), "ico", Size(256, 256)},
      {"not square", MakeIco({{16, 8, 32}}), "ico", Size(16, 8)},
      {"cursor", MakeIco({{16, 16, 32}}, 2), "cur", Size(16, 16)},
      {"the directory's size, not the bitmap's", Cut(MakeIco({{16, 16, 32}}), 40), "ico",
       Size(16, 16)},
      {"icon data inside the directory", iconInDirectory, "ico", By(R::IcoDataInDirectory)},
      {"a smaller icon's data inside the directory", smallerInDirectory, "ico",
       By(R::IcoDataInDirectory)},
      {"a smaller icon's data past the end of the file", smallerPastTheEnd, "ico", Size(32, 32)},
      {"no entries", Join({MakeIco({}), TFile(10)}), "ico", By(R::IcoEmpty)},
      {"cut inside the directory", Cut(MakeIco({{16, 16, 32}}), 15), "ico",
       By(R::IcoEndsInDirectory)},
      {"type 3", MakeIco({{16, 16, 32}}, 3), "unknown", By(R::UnshownFormat)},
  });
}

TEST(BrowserSizes, Svg) {
  const auto svg = [](std::string_view attributes) { return Svg(attributes); };
  // Passed in all rows but the last, which leaves the type at Other to show that the same markup
  // is then refused.
  const TDeclaredType kSvg = TDeclaredType::Svg;
  // The arithmetic behind some rows: a viewBox of 40 x 10 is 4 : 1 and fills the width of 300,
  // giving 75; one of 20 x 40 fills the height of 150, giving 75 wide. With 96 pixels to the inch
  // 10mm is 37.8 and rounds to 38, and 12pt is 16. 1000ex is 7344, so an ex is 7.344 pixels and
  // 3ex round to 22. The cap of 33554428 is 2^25 - 4.
  ExpectCases({
      {"width and height", svg("width=\"120\" height=\"80\""), "svg", Size(120, 80), kSvg},
      {"nothing: the default object size", svg(""), "svg", Size(300, 150), kSvg},
      {"viewBox alone fits 300 x 150, wide", svg("viewBox=\"0,0,40,10\""), "svg", Size(300, 75),
       kSvg},
      {"viewBox alone fits 300 x 150, tall", svg("viewBox=\"0 0 20 40\""), "svg", Size(75, 150),
       kSvg},
      {"width and viewBox", svg("width=\"100\" viewBox=\"0 0 40 20\""), "svg", Size(100, 50), kSvg},
      {"height and viewBox", svg("height=\"10\" viewBox=\"0 0 1 3\""), "svg", Size(3, 10), kSvg},
      {"width alone", svg("width=\"100\""), "svg", Size(100, 150), kSvg},
      {"height alone", svg("height=\"100\""), "svg", Size(300, 100), kSvg},
      {"percentages count as missing", svg("width=\"50%\" height=\"40\""), "svg", Size(300, 40),
       kSvg},
      {"absolute units", svg("width=\"10mm\" height=\"1IN\""), "svg", Size(38, 96), kSvg},
      {"points and picas", svg("width=\"12pt\" height=\"3pc\""), "svg", Size(16, 48), kSvg},
      {"em follows the font size", svg("width=\"2em\" height=\"1em\" font-size=\"10\""), "svg",
       Size(20, 10), kSvg},
      {"em and ex of the default font", svg("width=\"2em\" height=\"3ex\""), "svg", Size(32, 22),
       kSvg},
      {"ch of the default font", svg("width=\"10ch\" height=\"1000ex\""), "svg", Size(80, 7344),
       kSvg},
      {"rounded half up", svg("width=\"2.5\" height=\"1.49\""), "svg", Size(3, 1), kSvg},
      {"white space and exponents", svg("width=\" 1e2 \" height=\"+.5e1\""), "svg", Size(100, 5),
       kSvg},
      {"negative is 0", svg("width=\"-10\" height=\"20\""), "svg", Size(0, 20), kSvg},
      {"calc() of lengths", svg("width=\"calc(10px + 5px)\" height=\"calc(2 * (1in - 90px))\""),
       "svg", Size(15, 12), kSvg},
      {"a space before the unit is invalid", svg("width=\"10 px\" height=\"10\""), "svg",
       Size(300, 10), kSvg},
      {"invalid viewBox", svg("viewBox=\"0 0 -40 20\""), "svg", Size(300, 150), kSvg},
      {"capped at the layout limit", svg("width=\"4e7\" height=\"10\""), "svg", Size(33554428, 10),
       kSvg},
      {"prefixed root",
       Bytes("<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"8\"/>"), "svg",
       Size(7, 8), kSvg},
      {"XML declaration, comment, entity",
       Bytes("<?xml version=\"1.0\"?><!-- c --><!DOCTYPE svg [<!ENTITY w \"33\">]>"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"&w;\" height=\"12\"/>"),
       "svg", Size(33, 12), kSvg},
      {"not well-formed", Bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\">"), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"root without the SVG namespace", Bytes("<svg width=\"10\" height=\"10\"/>"), "svg",
       By(R::SvgRootNotSvg), kSvg},
      {"Latin-1 declared: still read as UTF-8",
       Bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg "
             "xmlns=\"http://www.w3.org/2000/svg\">"
             "<title>\xE4</title></svg>"),
       "svg", By(R::SvgNotWellFormed), kSvg},
      {"a PNG named .svg", Png(3, 2), "svg", By(R::SvgNotWellFormed), kSvg},
      {"SVG named otherwise", svg("width=\"120\" height=\"80\""), "svg",
       By(R::MarkupWithoutSvgType)},
  });
}

// Entities, names and encodings as the browser takes them: parameter entities of the internal
// subset expand; a general entity nobody declared stops it, though expat passes over it where a
// document type may declare it elsewhere (XHTML's names of HTML excepted); names by XML's fifth
// edition; UTF-16 only after a byte-order mark, which outweighs the declaration.
TEST(BrowserSizes, SvgEntitiesNamesAndEncodings) {
  const TDeclaredType kSvg = TDeclaredType::Svg;
  // Left open on purpose: a row goes on with another attribute, with content, or with the closing
  // slash.
  const std::string root = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"11\" height=\"7\"";
  const std::string svg11 =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";
  const std::string xhtml =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">";
  // Puts a zero byte before or after each character, which is right for ASCII only; the texts
  // passed here hold nothing else. It writes no byte-order mark, so the rows add one themselves or
  // leave it out to see the file refused.
  const auto utf16 = [](std::string_view text, bool bigEndian) {
    TFile out;
    for (const char c : text) {
      out.push_back(bigEndian ? 0 : static_cast<uint8_t>(c));
      out.push_back(bigEndian ? static_cast<uint8_t>(c) : 0);
    }
    return out;
  };
  // The declaration contradicts the bytes once this text goes through utf16. The row with the mark
  // FF FE in front expects it to be read anyway.
  const std::string declaredUtf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + root + "/>";
  // In the first row %p; expands to the declaration of w, and &w; then gives the width 11. The
  // rows with an undeclared entity differ in where it stands: in the text, in an attribute, and
  // inside another entity that is only reached when &e; is expanded.
  ExpectCases({
      {"a parameter entity declaring the width",
       Bytes("<!DOCTYPE svg [<!ENTITY % p \"<!ENTITY w '11'>\"> %p;]>"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"&w;\" height=\"7\"/>"),
       "svg", Size(11, 7), kSvg},
      {"an undeclared entity under the SVG 1.1 type",
       Bytes(svg11 + root + "><text>&foo;</text></svg>"), "svg", By(R::SvgNotWellFormed), kSvg},
      {"an undeclared entity in an attribute", Bytes(svg11 + root + " id=\"a&foo;\"/>"), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"an undeclared entity inside a declared one",
       Bytes("<!DOCTYPE svg SYSTEM \"x.dtd\" [<!ENTITY e \"&foo;\">]>" + root +
             "><text>&e;</text></svg>"),
       "svg", By(R::SvgNotWellFormed), kSvg},
      {"an entity declared beside the SVG 1.1 type",
       Bytes("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\" [<!ENTITY w \"11\">]>"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"&w;\" height=\"7\"/>"),
       "svg", Size(11, 7), kSvg},
      {"HTML's nbsp under an XHTML type", Bytes(xhtml + root + "><text>&nbsp;</text></svg>"), "svg",
       Size(11, 7), kSvg},
      {"a name of XML's fifth edition (U+0369 inside)",
       Bytes(root + "><ci\xCD\xA9rcle r=\"1\"/><g a\xCD\xB4=\"1\"/></svg>"), "svg", Size(11, 7),
       kSvg},
      {"a name that starts with U+0300", Bytes(root + "><\xCC\x80/></svg>"), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"UTF-16 without a byte-order mark", utf16(root + "/>", false), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"UTF-16 big-endian with one", Join({{0xFE, 0xFF}, utf16(root + "/>", true)}), "svg",
       Size(11, 7), kSvg},
      {"UTF-16 with one, declared UTF-8", Join({{0xFF, 0xFE}, utf16(declaredUtf8, false)}), "svg",
       Size(11, 7), kSvg},
  });
}

// The XML declaration as the browser takes it: versions 1.x only, and an encoding value that
// expat would refuse but the browser reads (and ignores).
TEST(BrowserSizes, SvgXmlDeclaration) {
  const TDeclaredType kSvg = TDeclaredType::Svg;
  // Puts the declaration, then any further text, in front of one fixed picture of 4 x 3, so a
  // refusal can only come from what the row passes.
  const auto declared = [](std::string_view declaration, std::string_view after = "") {
    return Bytes(
        std::string(declaration)
            .append(after)
            .append("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"3\"/>"));
  };
  ExpectCases({
      {"version 1.1", declared("<?xml version=\"1.1\"?>"), "svg", Size(4, 3), kSvg},
      {"version 1.01, single quotes", declared("<?xml version='1.01' ?>"), "svg", Size(4, 3), kSvg},
      {"version 2.0", declared("<?xml version=\"2.0\"?>"), "svg", By(R::SvgNotWellFormed), kSvg},
      {"version 1.", declared("<?xml version=\"1.\"?>"), "svg", By(R::SvgNotWellFormed), kSvg},
      {"version 1", declared("<?xml version=\"1\" encoding=\"utf-8\"?>"), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"encoding -x", declared("<?xml version=\"1.0\" encoding=\"-x\"?>"), "svg", Size(4, 3), kSvg},
      {"encoding empty, then standalone",
       declared("<?xml version=\"1.0\" encoding=\"\" standalone=\"yes\"?>"), "svg", Size(4, 3),
       kSvg},
      {"encoding with spaces, a line break and references, after a BOM",
       declared("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=' x\ny &amp; &#x41;'?>"), "svg",
       Size(4, 3), kSvg},
      {"encoding with '<'", declared("<?xml version=\"1.0\" encoding=\"a<b\"?>"), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"encoding with an undeclared entity", declared("<?xml version=\"1.0\" encoding=\"&x;\"?>"),
       "svg", By(R::SvgNotWellFormed), kSvg},
      {"encoding holding ?>", declared("<?xml version=\"1.0\" encoding=\"a?>b\"?>"), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"encoding not UTF-8", declared("<?xml version=\"1.0\" encoding=\"\xFF\"?>"), "svg",
       By(R::SvgNotWellFormed), kSvg},
      {"standalone maybe", declared("<?xml version=\"1.0\" encoding=\"-x\" standalone=\"maybe\"?>"),
       "svg", By(R::SvgNotWellFormed), kSvg},
  });
  // The fault's line: the version's own, and after a blanked encoding the lines as they were.
  const web::TBrowserSize version =
      web::MeasureForBrowser(declared("<?xml\r\n\nversion=\"2.0\"?>"), kSvg, web::TDepth::Header);
  EXPECT_EQ(version.Refusal.Text, "not well-formed XML (line 3)");
  const web::TBrowserSize later =
      web::MeasureForBrowser(declared("<?xml version=\"1.0\" encoding=\"x\ny\"?>\n", "<a>\n</b>"),
                             kSvg, web::TDepth::Header);
  EXPECT_EQ(later.Refusal.Text, "not well-formed XML (line 4)");
}

TEST(BrowserSizes, FormatsNoBrowserShows) {
  // The two signatures are given with their lengths because they contain NUL bytes, at which a C
  // string would end. The lengths, 16 and 14, also keep them clear of the refusal for short files:
  // 13 bytes of a PNG are reported as too short, though the format is still named.
  ExpectCases({
      {"TIFF", Bytes(std::string_view("II*\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16)), "tiff",
       By(R::UnshownFormat)},
      {"PSD", Bytes(std::string_view("8BPS\0\x01\0\0\0\0\0\0\0\x03", 14)), "psd",
       By(R::UnshownFormat)},
      {"text", Bytes("just some text, no picture"), "unknown", By(R::UnshownFormat)},
      {"shorter than any signature", Cut(Png(3, 2), 13), "png", By(R::TooShort)},
  });
}

// The decode depth keeps the header's answer and tells whether all pixels came.
TEST(BrowserSizes, DecodeDepthAddsThePixelsVerdict) {
  // Only one row needs the encoder, but the check stands before the table is built, so the whole
  // test is skipped without it.
  if (!HasAvifEncoder()) GTEST_SKIP() << "no AVIF encoder in this build (its rows are AVIFs)";
  using P = web::TDecodeProblem;
  // Problem is the verdict on the pixels, which is separate from a refusal: each of these pictures
  // is shown, including those that are damaged or end early.
  struct TDecodeCase {
    const char* Name;
    TFile Bytes;
    P Problem;
  };
  const TFile jpeg = MakeJpeg(16, 16, false);
  // IDAT's zlib stream with its Adler-32 (the stream's last four bytes) off by one bit.
  const TFile idat = PngIdat(3, 2);
  // Takes the zlib stream out of the finished chunk, without the 8 bytes of length and type in
  // front and the 4 of CRC behind. PngChunk then wraps the changed stream with a CRC of its own,
  // so the Adler-32 is the one thing that is wrong.
  TFile wrongSum(idat.begin() + 8, idat.end() - 4);
  wrongSum.back() ^= 1;
  // The cut PNG keeps 4 bytes of IDAT's data, after 8 of signature, 25 of IHDR and 8 of chunk
  // header. A cut is not reported alike in all formats: PNG, GIF, JPEG and BMP give EndsEarly, and
  // the cut WebP gives Damaged.
  const std::vector<TDecodeCase> cases = {
      {"PNG", Png(3, 2), P::None},
      {"PNG whose zlib stream has a wrong Adler-32: the browser shows every row",
       Join({PngSignature(), PngIhdr(3, 2), PngChunk("IDAT", wrongSum), PngIend()}), P::None},
      {"PNG whose IDAT does not inflate",
       Join({PngSignature(), PngIhdr(3, 2), PngChunk("IDAT", Bytes("garbage")), PngIend()}),
       P::Damaged},
      {"PNG cut inside IDAT's data", Cut(Png(3, 2), 8 + 25 + 8 + 4), P::EndsEarly},
      {"GIF", Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2), {';'}}), P::None},
      {"GIF cut inside its data", Cut(Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2)}), 31),
       P::EndsEarly},
      {"JPEG", jpeg, P::None},
      {"JPEG cut inside the scan", Cut(jpeg, jpeg.size() - 40), P::EndsEarly},
      {"WebP", WebpLossy(), P::None},
      {"WebP cut inside the frame", Cut(WebpLossy(), 40), P::Damaged},
      {"AVIF", Avif(8, 6), P::None},
      {"BMP", MakeBmpFile(3, 2), P::None},
      {"BMP without its rows", MakeBmpFile(3, 2, 24, 40, 0, false), P::EndsEarly},
  };
  for (const TDecodeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const web::TBrowserSize header =
        web::MeasureForBrowser(c.Bytes, TDeclaredType::Other, web::TDepth::Header);
    const web::TBrowserSize decoded =
        web::MeasureForBrowser(c.Bytes, TDeclaredType::Other, web::TDepth::Decode);
    // ASSERT, as the comparisons below mean nothing for a picture that was refused; it leaves the
    // test, so the rows after it are not run.
    ASSERT_TRUE(decoded.Shown()) << decoded.Refusal.Text;
    EXPECT_EQ(decoded.Width, header.Width);
    EXPECT_EQ(decoded.Height, header.Height);
    // The header's answer must not claim a verdict on the pixels: Decoded tells a caller whether
    // Decode was filled in at all.
    EXPECT_FALSE(header.Decoded);
    EXPECT_TRUE(decoded.Decoded);
    EXPECT_EQ(decoded.Decode.Code, c.Problem) << decoded.Decode.Text;
    EXPECT_EQ(decoded.Decode.Text.empty(), c.Problem == P::None);
  }
}

// A file's header depth reads a prefix first (64 KiB; here 256 bytes, so that small files reach
// its edge): a reader's verdict on it stands, unless the bytes ended before the reader could give
// one; then the whole file is read.
TEST(BrowserSizes, PrefixFirstAndTheWholeFileOnlyWhenAReaderNeedsMore) {
  if (!HasAvifEncoder()) GTEST_SKIP() << "no AVIF encoder in this build (its rows are AVIFs)";
  TempDir dir;
  const web::TReadLimits limits{.PrefixBytes = 256};
  const size_t kPrefix = limits.PrefixBytes;
  const TFile sig = PngSignature(), ihdr = PngIhdr(3, 2), idat = PngIdat(3, 2);
  // A tEXt chunk that puts the first IDAT's header at the offset given.
  const auto idatAt = [&](size_t offset) {
    // 12 is what the tEXt chunk adds to its text: length, type and CRC. For the offset 248 the
    // text is 248 - 8 - 25 - 12 = 203 bytes. The offset must be at least 45, or the unsigned
    // subtraction wraps round.
    const size_t text = offset - sig.size() - ihdr.size() - 12;
    return Join({sig, ihdr, PngChunk("tEXt", TFile(text, 'a')), idat, PngIend()});
  };
  const auto gifFrameAt = [](size_t offset) {
    // A comment extension of 255-byte sub-blocks and one shorter, then the frame.
    TFile gif = GifHeader(4, 4);
    // What is left for the sub-blocks, each with its length byte, once the header and the three
    // fixed bytes are taken off the offset.
    const size_t payload = offset - gif.size() - 3;  // the introducer, label and terminator
    gif.insert(gif.end(), {'!', 0xFE});
    for (size_t left = payload; left > 0;) {
      // One byte of what is left goes to the block's length, hence left - 1. A block of 255 uses
      // up 256 bytes. The payload must not leave a last piece of one byte, because that would
      // write a length of 0, which ends the extension.
      const size_t block = std::min<size_t>(left - 1, 255);
      gif.push_back(static_cast<uint8_t>(block));
      gif.insert(gif.end(), block, 'c');
      left -= block + 1;
    }
    gif.push_back(0);
    // The frame reaches 2 + 9 = 11 on each side, past the screen of 4 x 4. The size 11 x 11 can
    // only come from the descriptor, so it proves that the reader got that far.
    return Join({gif, GifFrame(2, 2, 9, 9), {';'}});
  };
  // An APP2 segment of the length given right after SOI.
  const TFile jpeg = MakeJpeg(6, 4, false);
  const auto jpegWithApp2 = [&](size_t length) {
    TFile out(jpeg.begin(), jpeg.begin() + 2);
    // The segment's length is big-endian and counts its own two bytes: 512 bytes of filling give
    // 514, written 02 02. Two bytes hold at most 65535, so the filling may not exceed 65533.
    out.insert(out.end(), {0xFF, 0xE2, uint8_t((length + 2) >> 8), uint8_t(length + 2)});
    out.insert(out.end(), length, 'x');
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
  };
  // A free box between ftyp and meta.
  const auto avifWithFreeBox = [](size_t length) {
    std::vector<TIsoBox> boxes = ReadIsoBoxes(Avif(8, 6));
    TIsoBox free;
    free.Type = "free";
    free.Payload = TFile(length, 0);
    boxes.insert(boxes.begin() + 1, free);
    return WriteIsoBoxes(boxes);
  };
  // The PLTE with the wrong CRC lies in the first bytes, and the text behind it pushes IDAT out of
  // the prefix. The verdict is reached before the bytes run out, so the rest of the file must not
  // be read for it.
  const TFile badPlte = Join({sig, ihdr, PngChunk("PLTE", TFile(6, 0), true),
                              PngChunk("tEXt", TFile(2 * kPrefix, 'a')), idat, PngIend()});
  struct TFileCase {
    const char* Name;
    TFile Bytes;
    TAnswer Answer;
    // Whether the measuring has to go on from the prefix to the whole file; checked by the count
    // of bytes read.
    bool WholeRead;
  };
  // IDAT's header is 8 bytes. At kPrefix - 8 it ends with the prefix's last byte, and 256 bytes
  // are enough; at kPrefix - 7 its last byte lies outside, and the whole file is read. The GIF
  // descriptor at kPrefix - 5 is cut in the middle of its 10 bytes.
  const std::vector<TFileCase> cases = {
      {"PNG: IDAT's header inside the prefix", idatAt(kPrefix - 8), Size(3, 2), false},
      {"PNG: IDAT's header cut by the prefix", idatAt(kPrefix - 7), Size(3, 2), true},
      {"PNG: IDAT's header right after the prefix", idatAt(kPrefix), Size(3, 2), true},
      {"PNG: a refusal inside the prefix stands", badPlte, By(R::PngCriticalBadCrc), false},
      {"GIF: the first descriptor cut by the prefix", gifFrameAt(kPrefix - 5), Size(11, 11), true},
      {"GIF: the first descriptor after the prefix", gifFrameAt(kPrefix + 1), Size(11, 11), true},
      {"JPEG: the scan after the prefix", jpegWithApp2(2 * kPrefix), Size(6, 4), true},
      {"AVIF: meta after the prefix", avifWithFreeBox(2 * kPrefix), Size(8, 6), true},
  };
  for (const TFileCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A file no longer than the prefix would be complete after the first read, and the count of
    // bytes could not tell the two ways apart.
    ASSERT_GT(c.Bytes.size(), kPrefix);
    // One path for all rows, each writing over the last. It has no extension, so the name says
    // nothing about the type.
    const std::string path = dir.Path() + "/picture";
    WriteBytes(path, c.Bytes);
    const web::TBrowserSize size = web::MeasureFileForBrowser(path, web::TDepth::Header, limits);
    EXPECT_EQ(size.Refusal.Code, c.Answer.Rule) << size.Refusal.Text;
    EXPECT_EQ(size.Width, c.Answer.Width);
    EXPECT_EQ(size.Height, c.Answer.Height);
    // After a second read BytesRead is the size of the file, not that size plus the prefix read
    // before it.
    EXPECT_EQ(size.BytesRead, c.WholeRead ? c.Bytes.size() : kPrefix);
  }
}

// An AVIF without nclx colours shows only where the item's first bytes are in the file (the
// browser reads its colours from the AV1 sequence header there): past the prefix, the whole
// file tells.
TEST(BrowserSizes, AvifItemBytesPastThePrefix) {
  if (!HasAvifEncoder()) GTEST_SKIP() << "no AVIF encoder in this build (its rows are AVIFs)";
  TempDir dir;
  const web::TReadLimits limits{.PrefixBytes = 512};
  // colr renamed, and a free box between meta and mdat; iloc's first offset (at 14, 4 bytes)
  // moved past it.
  std::vector<TIsoBox> boxes = ReadIsoBoxes(Avif(8, 6));
  TIsoBox& meta = boxes[1];
  ASSERT_EQ(meta.Type, "meta");
  meta.Box("iprp").Box("ipco").Box("colr").Type = "zzzz";
  TIsoBox free;
  free.Type = "free";
  // The payload is 8 bytes short of 1024 to leave room for the box's own size and type, so
  // everything after the box moves by 1024 in all. That is more than the prefix of 512, which puts
  // the item's bytes outside it.
  free.Payload = TFile(1024 - 8, 0);
  boxes.insert(boxes.begin() + 2, free);
  TFile& iloc = meta.Box("iloc").Payload;
  const uint32_t offset =
      (uint32_t{iloc[14]} << 24 | uint32_t{iloc[15]} << 16 | uint32_t{iloc[16]} << 8 | iloc[17]) +
      1024;
  PutBe32(iloc, 14, offset);
  const TFile whole = WriteIsoBoxes(boxes);
  const std::string path = dir.Path() + "/picture.avif";
  WriteBytes(path, whole);
  web::TBrowserSize size = web::MeasureFileForBrowser(path, web::TDepth::Header, limits);
  EXPECT_EQ(size.Refusal.Code, R::None) << size.Refusal.Text;
  EXPECT_EQ(size.Width, 8u);
  // The size alone would also come out of a reader that skipped the check on the item's bytes; the
  // count shows that the whole file was read for them.
  EXPECT_EQ(size.BytesRead, whole.size());
  // Cut inside the item's first bytes: refused.
  WriteBytes(path, Cut(whole, offset + 4));
  // Four bytes of the item are left, too few to read the colours from. The whole file has been
  // read by then, so there is nothing more to fetch and the refusal is final.
  size = web::MeasureFileForBrowser(path, web::TDepth::Header, limits);
  EXPECT_EQ(size.Refusal.Code, R::AvifBoxMalformed) << size.Refusal.Text;
}

// The <source type> values Chromium 156 takes (the source is chosen) and skips.
TEST(BrowserSizes, SourceTypesTheBrowserShows) {
  // Case, spaces around the type and parameters after a semicolon do not matter, and an empty type
  // does not exclude the source. The list is about the type's name only; no picture is opened.
  for (const char* type :
       {"image/png", "IMAGE/PNG", " image/png ", "image/png; charset=x", "image/jpeg", "image/jpg",
        "image/pjpeg", "image/gif", "image/webp", "image/avif", "image/svg+xml", "image/bmp",
        "image/x-icon", "image/vnd.microsoft.icon", "image/apng", "image/jxl", "image/x-png",
        "image/x-xbitmap", ""}) {
    EXPECT_TRUE(web::BrowserShowsType(type)) << type;
  }
  // Names close to accepted ones: image/bmp is taken but image/x-ms-bmp is not, and image/x-icon
  // is but image/ico is not. A wildcard does not match either.
  for (const char* type : {"image/x-ms-bmp", "image/heic", "image/tiff", "text/html", "image/*",
                           "image/xbm", "image/jfif", "image/ico", "image/cur"}) {
    EXPECT_FALSE(web::BrowserShowsType(type)) << type;
  }
}

TEST(BrowserSizes, FilesTakeTheirTypeFromTheName) {
  TempDir dir;
  // The extension in capitals checks that case does not matter. If .SVG were not recognised, the
  // markup would be refused for want of the type and the width would not be 4.
  const std::string svg = dir.Path() + "/a.SVG", png = dir.Path() + "/a.png";
  WriteBytes(svg, Bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"5\"/>"));
  WriteBytes(png, Png(3, 2));
  EXPECT_EQ(web::MeasureFileForBrowser(svg, web::TDepth::Header).Width, 4);
  EXPECT_EQ(web::MeasureFileForBrowser(png, web::TDepth::Header).Width, 3);
  const web::TBrowserSize missing =
      web::MeasureFileForBrowser(dir.Path() + "/none.png", web::TDepth::Header);
  EXPECT_EQ(missing.Refusal.Code, R::CannotOpen);
  EXPECT_EQ(missing.Format, web::TPictureFormat::Unknown);
  // The path of a directory gives the same refusal as a missing file.
  EXPECT_EQ(web::MeasureFileForBrowser(dir.Path(), web::TDepth::Header).Refusal.Code,
            R::CannotOpen);
}

}  // namespace
}  // namespace qv::test

#if QUORVEL_WITH_LIBAVIF
namespace qv::test {
namespace {

// Our reading of a clean aperture against libavif's, which Chromium uses, over the terms that
// reach each of its rules: zero and negative denominators, sizes that are no whole number,
// offsets that leave the picture or are odd under subsampling, and terms that overflow 32 bits.
TEST(BrowserSizes, CleanApertureCropAsLibavifReadsIt) {
  // The large values are the edges of signed 32 bits: 0x7FFFFFFF is the largest number, 0x80000000
  // the smallest, and 0xFFFFFFFF and 0xFFFFFFFE are -1 and -2. They serve as sizes and as offsets.
  const uint32_t terms[] = {0,  1,  2,          3,          4,          7,          8,
                            12, 96, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x40000000};
  const std::pair<web::TChroma, avifPixelFormat> chromas[] = {
      {web::TChroma::Yuv444, AVIF_PIXEL_FORMAT_YUV444},
      {web::TChroma::Yuv422, AVIF_PIXEL_FORMAT_YUV422},
      {web::TChroma::Yuv420, AVIF_PIXEL_FORMAT_YUV420},
      {web::TChroma::Yuv400, AVIF_PIXEL_FORMAT_YUV400}};
  // Two ordinary pictures, one of them with an odd height, and two whose width lies on either side
  // of the signed 32-bit limit.
  const uint32_t sizes[][2] = {{8, 12}, {96, 7}, {0x7FFFFFFF, 2}, {0x80000000, 8}};
  // The loops make 4 x 4 x 14 x 4 x 14 x 4 = 50176 comparisons. They are counted and reported once
  // at the end, as a failure for each would bury the message.
  int compared = 0, differing = 0;
  std::string first;
  for (const auto& [ours, theirs] : chromas) {
    for (const auto& size : sizes) {
      for (const uint32_t w : terms) {
        for (const uint32_t d : {0u, 1u, 2u, 0xFFFFFFFFu}) {
          for (const uint32_t off : terms) {
            for (const uint32_t offD : {1u, 2u, 3u, 0u}) {
              // The height is half the width's numerator, rounded down, over the same denominator,
              // and both offsets share a numerator. Their denominators differ only where offD is
              // 3: the vertical one is then 1, so a horizontal offset that is no whole number
              // meets a vertical one that is.
              const web::TCleanAperture a{w, d, w / 2, d, off, offD, off, offD == 3 ? 1 : offD};
              const avifCleanApertureBox box{a.WidthN,    a.WidthD,    a.HeightN,  a.HeightD,
                                             a.HorizOffN, a.HorizOffD, a.VertOffN, a.VertOffD};
              avifCropRect crop{};
              avifDiagnostics diagnostics{};
              const bool taken = avifCropRectConvertCleanApertureBox(&crop, &box, size[0], size[1],
                                                                     theirs, &diagnostics);
              const std::optional<web::TCropRect> mine =
                  web::CleanApertureCrop(a, size[0], size[1], ours);
              // The two agree if both refuse, or if both accept with the same rectangle. The
              // rectangle is compared only where libavif accepted the aperture, since crop holds
              // no answer otherwise.
              const bool same =
                  taken == mine.has_value() &&
                  (!taken || *mine == web::TCropRect{crop.x, crop.y, crop.width, crop.height});
              ++compared;
              // differing is raised only for a difference, because the right side of && runs only
              // then, and the old value 0 lets just the first one be described.
              if (!same && differing++ == 0) {
                first = std::to_string(w) + "/" + std::to_string(d) + " off " +
                        std::to_string(off) + "/" + std::to_string(offD) + " in " +
                        std::to_string(size[0]) + "x" + std::to_string(size[1]);
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << compared << "; the first: " << first;
}
}  // namespace
}  // namespace qv::test
#endif
