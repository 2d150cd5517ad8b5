// The size a browser shows, format by format: each case's answer is the one headless Chromium gave
// for the same bytes (naturalWidth x naturalHeight; 0 x 0 and no size for a refused picture).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/pictures.h"
#include "web/browser_size.h"
#include "web/web_pictures.h"

namespace qv::test {
namespace {

using web::TDeclaredType;

struct TCase {
  const char* Name;
  TFile Bytes;
  const char* Format;
  int Width;  // -1: the browser shows nothing
  int Height;
  TDeclaredType Type = TDeclaredType::Other;
};

void ExpectCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const web::TBrowserSize size = web::MeasureForBrowser(c.Bytes, c.Type, web::TDepth::Header);
    EXPECT_EQ(size.Format, c.Format);
    if (c.Width < 0) {
      EXPECT_FALSE(size.Shown()) << size.Width << " x " << size.Height;
    } else {
      EXPECT_TRUE(size.Shown()) << size.Refusal.Text;
      EXPECT_EQ(size.Width, c.Width);
      EXPECT_EQ(size.Height, c.Height);
    }
  }
}

TFile Cut(TFile bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

TEST(BrowserSizes, Png) {
  const TFile sig = PngSignature(), idat = PngIdat(3, 2), iend = PngIend();
  const TFile ihdr = PngIhdr(3, 2);
  const TFile actl = PngChunk("acTL", {0, 0, 0, 1, 0, 0, 0, 0});
  const TFile whole = Png(3, 2);
  ExpectCases({
      {"plain", whole, "png", 3, 2},
      {"data after IEND", Join({whole, Bytes("junk")}), "png", 3, 2},
      {"no IEND", Join({sig, ihdr, idat}), "png", 3, 2},
      {"cut inside the first IDAT", Cut(Join({sig, ihdr, idat}), 8 + 25 + 12), "png", 3, 2},
      {"IDAT that does not inflate", Join({sig, ihdr, PngChunk("IDAT", Bytes("garbage")), iend}),
       "png", 3, 2},
      {"ancillary chunk with a bad CRC",
       Join({sig, ihdr, PngChunk("tEXt", Bytes("a"), true), idat, iend}), "png", 3, 2},
      {"largest area", Join({sig, PngIhdr(65535, 8192), idat, iend}), "png", 65535, 8192},
      {"APNG", Join({sig, ihdr, actl, PngFctl(3, 2), idat, iend}), "apng", 3, 2},
      {"one pixel more than 2^29 - 1", Join({sig, PngIhdr(65536, 8192), idat, iend}), "png", -1, 0},
      {"width 0", Join({sig, PngIhdr(0, 2), idat, iend}), "png", -1, 0},
      {"width 2^31", Join({sig, PngIhdr(0x80000000, 1), idat, iend}), "png", -1, 0},
      {"IHDR with a bad CRC", Join({sig, Cut(ihdr, 21), {0, 0, 0, 0}, idat, iend}), "png", -1, 0},
      {"bit depth 4 in RGB", Join({sig, PngIhdr(3, 2, 4, 2), idat, iend}), "png", -1, 0},
      {"interlace method 2", Join({sig, PngIhdr(3, 2, 8, 6, 2), idat, iend}), "png", -1, 0},
      {"ends after IHDR", Join({sig, ihdr}), "png", -1, 0},
      {"no IDAT", Join({sig, ihdr, iend}), "png", -1, 0},
      {"unknown critical chunk", Join({sig, ihdr, PngChunk("ABCD", Bytes("x")), idat, iend}), "png",
       -1, 0},
      {"PLTE with a bad CRC",
       Join({sig, PngIhdr(3, 2, 8, 3), PngChunk("PLTE", TFile(6), true), idat, iend}), "png", -1,
       0},
      {"two IHDR", Join({sig, ihdr, ihdr, idat, iend}), "png", -1, 0},
      {"fcTL smaller than the picture", Join({sig, ihdr, actl, PngFctl(5, 5), idat, iend}), "apng",
       -1, 0},
      {"fcTL with an offset", Join({sig, ihdr, actl, PngFctl(3, 2, 1, 0), idat, iend}), "apng", -1,
       0},
      {"cut inside an ancillary chunk",
       Cut(Join({sig, ihdr, PngChunk("tEXt", Bytes("abcdef"))}), 43), "png", -1, 0},
  });
}

TEST(BrowserSizes, Gif) {
  const TFile end{';'};
  ExpectCases({
      {"frame inside the screen", Join({GifHeader(5, 5), GifFrame(0, 0, 2, 2), end}), "gif", 5, 5},
      {"GIF87a", Join({GifHeader(2, 2, "87a"), GifFrame(0, 0, 2, 2), end}), "gif", 2, 2},
      {"first frame outside the screen widens it",
       Join({GifHeader(2, 2), GifFrame(5, 5, 3, 3), end}), "gif", 8, 8},
      {"screen of 0 x 0", Join({GifHeader(0, 0), GifFrame(3, 4, 2, 2), end}), "gif", 5, 6},
      {"only the first frame counts",
       Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2), GifFrame(0, 0, 9, 9), end}), "gif", 2, 2},
      {"trailer before any frame", Join({GifHeader(2, 2), end}), "gif", 2, 2},
      {"stray byte before the first frame", Join({GifHeader(2, 2), {0x07}, GifFrame(0, 0, 9, 9)}),
       "gif", 2, 2},
      {"ends inside the first frame's data", Cut(Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2)}), 33),
       "gif", 2, 2},
      {"unknown extension skipped",
       Join({GifHeader(2, 2),
             Bytes("!\x55\x02"
                   "ab"),
             {0},
             GifFrame(0, 0, 2, 2)}),
       "gif", 2, 2},
      {"GIF88a", Join({GifHeader(2, 2, "88a"), GifFrame(0, 0, 2, 2), end}), "gif", -1, 0},
      {"no frame and no trailer", GifHeader(2, 2), "gif", -1, 0},
      {"ends inside the first descriptor", Cut(Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2)}), 24),
       "gif", -1, 0},
      {"graphic control of 3 bytes",
       Join({GifHeader(2, 2), {'!', 0xF9, 3, 0, 0, 0, 0}, GifFrame(0, 0, 2, 2)}), "gif", -1, 0},
      {"ends inside an extension",
       Join({GifHeader(2, 2), Bytes("!\xFE\x05"
                                    "ab")}),
       "gif", -1, 0},
      {"more than 2^29 - 1 pixels", Join({GifHeader(46565, 23539), GifFrame(0, 0, 2, 2), end}),
       "gif", -1, 0},
      {"trailer on a screen of 0 x 0", Join({GifHeader(0, 0), end}), "gif", -1, 0},
  });
}

TEST(BrowserSizes, Jpeg) {
  const TFile jpeg = MakeJpeg(6, 4, false);
  size_t sos = 0;
  while (!(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  TFile zeroWidth = jpeg;
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      zeroWidth[i + 7] = zeroWidth[i + 8] = 0;
      break;
    }
  }
  ExpectCases({
      {"plain", jpeg, "jpeg", 6, 4},
      {"EXIF orientation 6 turns it", JpegWithOrientation(jpeg, 6), "jpeg", 4, 6},
      {"EXIF orientation 1", JpegWithOrientation(jpeg, 1), "jpeg", 6, 4},
      {"EXIF orientation 9 is none", JpegWithOrientation(jpeg, 9), "jpeg", 6, 4},
      {"cut inside the scan", Cut(jpeg, sos + 30), "jpeg", 6, 4},
      {"cut before the scan", Cut(jpeg, sos), "jpeg", -1, 0},
      {"width 0", zeroWidth, "jpeg", -1, 0},
  });
}

TEST(BrowserSizes, Webp) {
  const TFile lossy = WebpLossy();
  const TFile frame(lossy.begin() + 12, lossy.end());
  TFile shortRiff = lossy;
  shortRiff[4] = 10;
  ExpectCases({
      {"lossy", lossy, "webp", 3, 2},
      {"lossless", WebpLossless(), "webp", 3, 2},
      {"extended", WebpExtended(3, 2, 0, frame), "webp", 3, 2},
      {"cut inside the frame", Cut(lossy, 40), "webp", 3, 2},
      {"canvas larger than the frame", WebpExtended(10, 10, 0, frame), "webp", -1, 0},
      {"extended without a frame", WebpExtended(3, 2, 0, {}), "webp", -1, 0},
      {"RIFF size below the chunks", shortRiff, "webp", -1, 0},
  });
}

TEST(BrowserSizes, Avif) {
  const TFile plain = Avif(8, 6);
  ExpectCases({
      {"plain", plain, "avif", 8, 6},
      {"quarter turn", Avif(8, 6, {.QuarterTurns = 1}), "avif", 6, 8},
      {"half turn", Avif(8, 6, {.QuarterTurns = 2}), "avif", 8, 6},
      {"mirror", Avif(8, 6, {.MirrorAxis = 1}), "avif", 8, 6},
      {"aperture at the corner crops", Avif(8, 6, {.CropWidth = 4, .CropHeight = 2}), "avif", 4, 2},
      {"aperture elsewhere is ignored",
       Avif(8, 6, {.CropX = 2, .CropY = 2, .CropWidth = 4, .CropHeight = 2}), "avif", 8, 6},
      {"crop, then turn", Avif(8, 6, {.QuarterTurns = 1, .CropWidth = 4, .CropHeight = 2}), "avif",
       2, 4},
      {"cut in half", Cut(plain, plain.size() / 2), "avif", -1, 0},
  });
}

TEST(BrowserSizes, Bmp) {
  // 8 bits with colours used 300, which counts as the 256 a picture of 8 bits may use, and a
  // table of two colours: the table runs past the end of the file, and the browser refuses. The
  // same with the pixels' offset left inside the table, and the rest of the 256 entries after
  // the pixels: shown (the table is cut short).
  TFile tablePastTheEnd = MakeBmpFile(3, 2, 8);
  tablePastTheEnd[46] = 44;  // 300
  tablePastTheEnd[47] = 1;
  TFile tableCutShort = tablePastTheEnd;
  tableCutShort.insert(tableCutShort.end(), 254 * 4, 0x40);
  ExpectCases({
      {"Windows header", MakeBmpFile(3, 2), "bmp", 3, 2},
      {"top-down", MakeBmpFile(3, -2), "bmp", 3, 2},
      {"core header", MakeBmpFile(3, 2, 24, 12), "bmp", 3, 2},
      {"OS/2 2.x header of 64 bytes", MakeBmpFile(3, 2, 24, 64), "bmp", 3, 2},
      {"OS/2 2.x header of 16 bytes", MakeBmpFile(3, 2, 24, 16), "bmp", 3, 2},
      {"OS/2 2.x header of 42 bytes", MakeBmpFile(3, 2, 24, 42), "bmp", 3, 2},
      {"V5 header", MakeBmpFile(3, 2, 24, 124), "bmp", 3, 2},
      {"2 bits", MakeBmpFile(3, 2, 2), "bmp", 3, 2},
      {"bit fields, 16 bits", MakeBmpFile(3, 2, 16, 40, 3), "bmp", 3, 2},
      {"RLE8", MakeBmpFile(3, 2, 8, 40, 1, false), "bmp", 3, 2},
      {"OS/2 RLE24", MakeBmpFile(3, 2, 24, 64, 4, false), "bmp", 3, 2},
      {"no pixel data", MakeBmpFile(3, 2, 24, 40, 0, false), "bmp", 3, 2},
      {"side of 65535", MakeBmpFile(2, 65535, 24, 40, 0, false), "bmp", 2, 65535},
      {"header of 50 bytes", MakeBmpFile(3, 2, 24, 50), "bmp", -1, 0},
      {"header of 68 bytes", MakeBmpFile(3, 2, 24, 68), "bmp", -1, 0},
      {"width 0", MakeBmpFile(0, 2), "bmp", -1, 0},
      {"negative width", MakeBmpFile(-3, 2, 24, 40, 0, false), "bmp", -1, 0},
      {"side of 65536", MakeBmpFile(2, 65536, 24, 40, 0, false), "bmp", -1, 0},
      {"more than 2^29 - 1 pixels", MakeBmpFile(40000, 40000, 24, 40, 0, false), "bmp", -1, 0},
      {"1 x 1509949441", MakeBmpFile(1, 1509949441, 24, 40, 0, false), "bmp", -1, 0},
      {"7 bits", MakeBmpFile(3, 2, 7), "bmp", -1, 0},
      {"16 bits in a core header", MakeBmpFile(3, 2, 16, 12), "bmp", -1, 0},
      {"bit fields, 24 bits", MakeBmpFile(3, 2, 24, 40, 3), "bmp", -1, 0},
      {"RLE4 with 8 bits", MakeBmpFile(3, 2, 8, 40, 2, false), "bmp", -1, 0},
      {"JPEG inside", MakeBmpFile(3, 2, 0, 40, 4, false), "bmp", -1, 0},
      {"OS/2 Huffman", MakeBmpFile(3, 2, 1, 64, 3, false), "bmp", -1, 0},
      {"compression 9", MakeBmpFile(3, 2, 24, 40, 9), "bmp", -1, 0},
      {"cut inside the header", Cut(MakeBmpFile(3, 2), 30), "bmp", -1, 0},
      {"colour table past the end of the file", tablePastTheEnd, "bmp", -1, 0},
      {"colour table overlapping the pixels", tableCutShort, "bmp", 3, 2},
  });
}

TEST(BrowserSizes, IcoAndCur) {
  ExpectCases({
      {"one icon", MakeIco({{16, 16, 32}}), "ico", 16, 16},
      {"the largest wins, first", MakeIco({{32, 32, 32}, {16, 16, 32}}), "ico", 32, 32},
      {"the largest wins, last", MakeIco({{16, 16, 32}, {32, 32, 32}}), "ico", 32, 32},
      {"size before depth", MakeIco({{16, 16, 32}, {32, 32, 8}}), "ico", 32, 32},
      {"width byte 0 is 256", MakeIco({{0, 0, 32}}), "ico", 256, 256},
      {"not square", MakeIco({{16, 8, 32}}), "ico", 16, 8},
      {"cursor", MakeIco({{16, 16, 32}}, 2), "cur", 16, 16},
      {"the directory's size, not the bitmap's", Cut(MakeIco({{16, 16, 32}}), 40), "ico", 16, 16},
      {"no entries", Join({MakeIco({}), TFile(10)}), "ico", -1, 0},
      {"cut inside the directory", Cut(MakeIco({{16, 16, 32}}), 15), "ico", -1, 0},
      {"type 3", MakeIco({{16, 16, 32}}, 3), "unknown", -1, 0},
  });
}

TEST(BrowserSizes, Svg) {
  const auto svg = [](std::string attributes) {
    return Bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + "/>");
  };
  const TDeclaredType kSvg = TDeclaredType::Svg;
  ExpectCases({
      {"width and height", svg("width=\"120\" height=\"80\""), "svg", 120, 80, kSvg},
      {"nothing: the default object size", svg(""), "svg", 300, 150, kSvg},
      {"viewBox alone fits 300 x 150, wide", svg("viewBox=\"0,0,40,10\""), "svg", 300, 75, kSvg},
      {"viewBox alone fits 300 x 150, tall", svg("viewBox=\"0 0 20 40\""), "svg", 75, 150, kSvg},
      {"width and viewBox", svg("width=\"100\" viewBox=\"0 0 40 20\""), "svg", 100, 50, kSvg},
      {"height and viewBox", svg("height=\"10\" viewBox=\"0 0 1 3\""), "svg", 3, 10, kSvg},
      {"width alone", svg("width=\"100\""), "svg", 100, 150, kSvg},
      {"height alone", svg("height=\"100\""), "svg", 300, 100, kSvg},
      {"percentages count as missing", svg("width=\"50%\" height=\"40\""), "svg", 300, 40, kSvg},
      {"absolute units", svg("width=\"10mm\" height=\"1IN\""), "svg", 38, 96, kSvg},
      {"points and picas", svg("width=\"12pt\" height=\"3pc\""), "svg", 16, 48, kSvg},
      {"em follows the font size", svg("width=\"2em\" height=\"1em\" font-size=\"10\""), "svg", 20,
       10, kSvg},
      {"em of the default font", svg("width=\"2em\" height=\"3ex\""), "svg", 32, 27, kSvg},
      {"rounded half up", svg("width=\"2.5\" height=\"1.49\""), "svg", 3, 1, kSvg},
      {"white space and exponents", svg("width=\" 1e2 \" height=\"+.5e1\""), "svg", 100, 5, kSvg},
      {"negative is 0", svg("width=\"-10\" height=\"20\""), "svg", 0, 20, kSvg},
      {"calc() of lengths", svg("width=\"calc(10px + 5px)\" height=\"calc(2 * (1in - 90px))\""),
       "svg", 15, 12, kSvg},
      {"a space before the unit is invalid", svg("width=\"10 px\" height=\"10\""), "svg", 300, 10,
       kSvg},
      {"invalid viewBox", svg("viewBox=\"0 0 -40 20\""), "svg", 300, 150, kSvg},
      {"capped at the layout limit", svg("width=\"4e7\" height=\"10\""), "svg", 33554428, 10, kSvg},
      {"prefixed root",
       Bytes("<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"8\"/>"), "svg", 7,
       8, kSvg},
      {"XML declaration, comment, entity",
       Bytes("<?xml version=\"1.0\"?><!-- c --><!DOCTYPE svg [<!ENTITY w \"33\">]>"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"&w;\" height=\"12\"/>"),
       "svg", 33, 12, kSvg},
      {"not well-formed", Bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\">"), "svg",
       -1, 0, kSvg},
      {"root without the SVG namespace", Bytes("<svg width=\"10\" height=\"10\"/>"), "svg", -1, 0,
       kSvg},
      {"Latin-1 declared: still read as UTF-8",
       Bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><svg "
             "xmlns=\"http://www.w3.org/2000/svg\">"
             "<title>\xE4</title></svg>"),
       "svg", -1, 0, kSvg},
      {"a PNG named .svg", Png(3, 2), "svg", -1, 0, kSvg},
      {"SVG named otherwise", svg("width=\"120\" height=\"80\""), "svg", -1, 0},
  });
}

TEST(BrowserSizes, FormatsNoBrowserShows) {
  ExpectCases({
      {"TIFF", Bytes(std::string_view("II*\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16)), "tiff", -1, 0},
      {"PSD", Bytes("8BPS\0\x01\0\0\0\0\0\0\0\x03"), "psd", -1, 0},
      {"text", Bytes("just some text, no picture"), "unknown", -1, 0},
      {"shorter than any signature", Cut(Png(3, 2), 13), "png", -1, 0},
  });
}

// The decode depth keeps the header's answer and tells whether all pixels came.
TEST(BrowserSizes, DecodeDepthAddsThePixelsVerdict) {
  struct TDecodeCase {
    const char* Name;
    TFile Bytes;
    bool Complete;
  };
  const TFile jpeg = MakeJpeg(16, 16, false);
  const std::vector<TDecodeCase> cases = {
      {"PNG", Png(3, 2), true},
      {"PNG whose IDAT does not inflate",
       Join({PngSignature(), PngIhdr(3, 2), PngChunk("IDAT", Bytes("garbage")), PngIend()}), false},
      {"GIF", Join({GifHeader(2, 2), GifFrame(0, 0, 2, 2), {';'}}), true},
      {"JPEG", jpeg, true},
      {"JPEG cut inside the scan", Cut(jpeg, jpeg.size() - 40), false},
      {"WebP", WebpLossy(), true},
      {"AVIF", Avif(8, 6), true},
      {"BMP", MakeBmpFile(3, 2), true},
      {"BMP without its rows", MakeBmpFile(3, 2, 24, 40, 0, false), false},
  };
  for (const TDecodeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const web::TBrowserSize header =
        web::MeasureForBrowser(c.Bytes, TDeclaredType::Other, web::TDepth::Header);
    const web::TBrowserSize decoded =
        web::MeasureForBrowser(c.Bytes, TDeclaredType::Other, web::TDepth::Decode);
    ASSERT_TRUE(decoded.Shown()) << decoded.Refusal.Text;
    EXPECT_EQ(decoded.Width, header.Width);
    EXPECT_EQ(decoded.Height, header.Height);
    EXPECT_FALSE(header.Decoded);
    EXPECT_TRUE(decoded.Decoded);
    EXPECT_EQ(!decoded.Decode, c.Complete) << decoded.Decode.Text;
  }
}

TEST(BrowserSizes, FilesTakeTheirTypeFromTheName) {
  TempDir dir;
  const std::string svg = dir.Path() + "/a.SVG", png = dir.Path() + "/a.png";
  WriteBytes(svg, Bytes("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"5\"/>"));
  WriteBytes(png, Png(3, 2));
  EXPECT_EQ(web::MeasureFileForBrowser(svg, web::TDepth::Header).Width, 4);
  EXPECT_EQ(web::MeasureFileForBrowser(png, web::TDepth::Header).Width, 3);
  const web::TBrowserSize missing =
      web::MeasureFileForBrowser(dir.Path() + "/none.png", web::TDepth::Header);
  EXPECT_FALSE(missing.Shown());
  EXPECT_EQ(missing.Format, "unknown");
}

}  // namespace
}  // namespace qv::test
