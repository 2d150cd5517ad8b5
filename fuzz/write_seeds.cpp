// Writes the seed corpus of every fuzz target: small, valid or nearly valid inputs made with the
// tests' own picture builders (nothing is copied from elsewhere).
//   write_fuzz_seeds OUTDIR    creates OUTDIR/<target>/<name>; existing files are replaced
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/fuzz_inputs.h"
#include "support/gif_builder.h"
#include "support/lzw_encoder.h"
#include "support/pictures.h"
#include "support/web_pictures.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Seeds = std::map<std::string, Bytes>;
using qv::test::GifBuilder;

// ---------------------------------------------------------------------------------------------
// GIF

// Colour i mod colors in a pattern of 2 x 3 cells, so that strings repeat as in a real picture.
Bytes Pattern(int width, int height, int colors = 4) {
  // Cell column x / 2 xor cell row y / 3 picks the colour: x 5, y 4 gives 2 ^ 1 = 3, which stays 3
  // with four colours and becomes 1 with two. colors must not be 0.
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      pixels.push_back(static_cast<uint8_t>(((x / 2) ^ (y / 3)) % colors));
  }
  return pixels;
}

// Values of the products of the coordinates and more: strings that fill the LZW table.
Bytes Busy(int side, bool withSums) {
  // The cast keeps the low 8 bits: with sums, x 10 and y 20 give 70 + 260 + 200 = 530, stored as
  // 18. Values reach 255, so the callers code these pixels with code size 8.
  Bytes pixels;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      pixels.push_back(static_cast<uint8_t>(withSums ? x * 7 + y * 13 + x * y : x * y));
    }
  }
  return pixels;
}

// Header, screen and (with tableBits) a global colour table of 2 << tableBits entries.
GifBuilder Screen(uint16_t width, uint16_t height, int tableBits = -1,
                  std::string_view version = "GIF89a") {
  // A negative tableBits leaves the global table out. From 0 to 7 it fills the low three bits of
  // the packed byte, whose top bit announces the table: 1 gives 0xF1 and 4 colours, 7 gives 0xF7
  // and 256.
  GifBuilder b;
  b.Header(version);
  if (tableBits < 0) return b.ScreenDescriptor(width, height);
  return b.ScreenDescriptor(width, height, static_cast<uint8_t>(0xF0 | tableBits))
      .ColorTable(2 << tableBits);
}

// The defaults suit pixels of four colours. Pixel values must stay below 1 << codeSize,
// localTableBits counts like Screen's tableBits with -1 for no table, and blockSize must lie in 1
// to 255 because a sub-block's length is a single byte.
struct ImageOptions {
  bool interlaced = false;
  int localTableBits = -1;
  int codeSize = 2;
  bool clearWhenFull = true;
  int blockSize = 255;
};

// The image data: the code size byte and the compressed pixels in sub-blocks of blockSize.
Bytes ImageData(const Bytes& pixels, const ImageOptions& o = {}) {
  // The code size byte stands outside the sub-blocks, so it goes in front of them uncounted by any
  // length byte.
  qv::LzwEncodeOptions lzw;
  lzw.clearWhenFull = o.clearWhenFull;
  Bytes data{static_cast<uint8_t>(o.codeSize)};
  const Bytes blocks = qv::PackSubBlocks(qv::EncodeLzwCodes(o.codeSize, pixels, lzw),
                                         [&](int) { return o.blockSize; });
  data.insert(data.end(), blocks.begin(), blocks.end());
  return data;
}

// Appends descriptor, optional local table and data to b in the order a reader expects them, and
// returns the builder so that calls chain. Interlacing sets only the flag; the rows are coded in
// the order given. Interlaced with localTableBits 1 packs 0x40 | 0x81 = 0xC1 and adds 4 colours.
GifBuilder& Image(GifBuilder& b, uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                  const Bytes& pixels, const ImageOptions& o = {}) {
  uint8_t packed = o.interlaced ? 0x40 : 0;
  if (o.localTableBits >= 0) packed |= static_cast<uint8_t>(0x80 | o.localTableBits);
  b.ImageDescriptor(left, top, width, height, packed);
  if (o.localTableBits >= 0) b.ColorTable(2 << o.localTableBits);
  return b.Raw(ImageData(pixels, o));
}

// A graphic control with disposal and delay; transparent unless index is -1.
GifBuilder& Control(GifBuilder& b, int index, uint16_t delay = 10, uint8_t disposal = 1) {
  // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 1 with an index
  // gives 0x05, disposal 2 gives 0x09, and index -1 with disposal 1 gives 0x04 and a stored index
  // of 0.
  const auto packed = static_cast<uint8_t>(disposal << 2 | (index >= 0 ? 1 : 0));
  return b.GraphicControl(packed, delay, static_cast<uint8_t>(index >= 0 ? index : 0));
}

// Each line becomes a block of its own without a terminator, so a line may have at most 255 bytes.
std::vector<Bytes> Lines(std::initializer_list<std::string_view> lines) {
  std::vector<Bytes> blocks;
  for (const std::string_view line : lines) blocks.emplace_back(line.begin(), line.end());
  return blocks;
}

Seeds GifSeeds() {
  Seeds s;
  // Its values are 0 to 3, so the pictures that share it declare a table of four colours and use
  // the default code size 2.
  const Bytes px = Pattern(8, 6);
  {
    GifBuilder b = Screen(1, 1, 0, "GIF87a");
    s["tiny87a"] = Image(b, 0, 0, 1, 1, {1}).Trailer().Bytes();
  }
  // The 3 x 1 picture coded by hand: clear, 1, 1, 1 reused, end.
  s["worked3x1"] = Screen(3, 1, 1)
                       .ImageDescriptor(0, 0, 3, 1)
                       .Raw({0x02, 0x02, 0x8C, 0x56, 0x00})
                       .Trailer()
                       .Bytes();
  {
    // Control runs as an argument, before Image's body, so the graphic control lands in front of
    // the image it applies to.
    GifBuilder b = Screen(8, 6, 1);
    s["gce_transparent"] = Image(Control(b, 3), 0, 0, 8, 6, px).Trailer().Bytes();
  }
  {
    // The screen has no global table here, which leaves the local one of 4 colours as the
    // picture's only palette.
    GifBuilder b = Screen(8, 10);
    s["interlaced_lct"] =
        Image(b, 0, 0, 8, 10, Pattern(8, 10), {.interlaced = true, .localTableBits = 1})
            .Trailer()
            .Bytes();
  }
  {
    // Two frames: a full one without transparency, then a 4 x 4 one at 2, 1 with disposal 2 and
    // transparent index 2. The second covers columns 2 to 5 and rows 1 to 4, inside the 8 x 6
    // screen.
    GifBuilder b = Screen(8, 6, 1);
    b.LoopExtension(0);
    Image(Control(b, -1, 5), 0, 0, 8, 6, px);
    s["animation"] = Image(Control(b, 2, 5, 2), 2, 1, 4, 4, Pattern(4, 4)).Trailer().Bytes();
  }
  {
    // The reader registers this identification for the same class as NETSCAPE2.0. Its sub-block is
    // id 1 and then the count, low byte first, so 0x03, 0x00 means 3.
    GifBuilder b = Screen(4, 4, 0);
    b.Application("ANIMEXTS1.0", {{0x01, 0x03, 0x00}});
    s["animexts"] = Image(b, 0, 0, 4, 4, Pattern(4, 4, 2)).Trailer().Bytes();
  }
  {
    // Eight colours need code size 3, which is why the image below overrides the default of 2.
    GifBuilder b = Screen(8, 6, 2);
    b.Comment({"made by write_fuzz_seeds", "second line"});
    // Plain text: grid 0, 0, 40 x 8, cells 8 x 8, colours 1 and 0, then its text.
    b.Raw({0x21, 0x01, 0x0C}).U16(0).U16(0).U16(40).U16(8).Raw({8, 8, 1, 0});
    // The plain text header above is announced as 0x0C bytes: four 16-bit values and four single
    // bytes, 8 + 4 = 12. Its text has to follow at once as sub-blocks.
    b.SubBlocks(Lines({"hello"}));
    // An 11-byte identification that the reader has not registered, so its data goes to the
    // unknown kind, which keeps the blocks.
    b.Application("XMP DataXMP", {{0x01, 0x02}, Bytes(20, 0xFF)});
    // Written byte by byte to declare an identification of 10 bytes instead of 11, which takes the
    // reader's separate branch for that size.
    b.Raw({0x21, 0xFF, 10}).Text("TENBYTEID!").SubBlocks({{0x05}});
    // The ids 5 and 3 are neither loop count (1) nor buffering (2), so the reader steps over the
    // remaining 4 and 2 bytes and both values stay as they were.
    b.Application("NETSCAPE2.0", {{0x05, 0x00, 0x10, 0x00, 0x00}, {0x03, 0xAA, 0xBB}});
    Image(b, 0, 0, 8, 6, Pattern(8, 6, 8), {.codeSize = 3});
    // This comment follows the last image, so no image comes after it for the extension to belong
    // to.
    s["extensions"] = b.Comment({"after"}).Trailer().Bytes();
  }
  {
    // Fillers between the blocks, a frame of size 0 (it takes the screen's) and one beyond it.
    GifBuilder b = Screen(5, 5, 0);
    b.Raw({0x00, 0x00});
    // The 25 pixels match the 5 x 5 screen whose size the frame takes over.
    Image(b, 0, 0, 0, 0, Bytes(25, 1));
    b.U8(0x00);
    // Starting at 3 and 9 wide and high, the frame ends at 12 where the screen ends at 5.
    Image(b, 3, 3, 9, 9, Pattern(9, 9, 2));
    s["two_frames_zero_fill"] = b.Raw({0x00}).Trailer().Bytes();
  }
  {
    // The 64 x 64 products need the full range of a byte, hence 256 colours and code size 8.
    GifBuilder b = Screen(64, 64, 7);
    s["big_codes"] = Image(b, 0, 0, 64, 64, Busy(64, false), {.codeSize = 8}).Trailer().Bytes();
  }
  {
    // With clearWhenFull off the encoder writes no clear code once the table is full, so a decoder
    // must go on with the table it has. The 6400 pixels leave plenty of data for that.
    GifBuilder b = Screen(80, 80, 7);
    s["table_full_no_clear"] =
        Image(b, 0, 0, 80, 80, Busy(80, true), {.codeSize = 8, .clearWhenFull = false})
            .Trailer()
            .Bytes();
  }
  {
    // Four bytes stand before the signature. Screen starts a builder of its own, so its bytes are
    // copied in behind them with Raw.
    GifBuilder b;
    b.Raw({0x01, 0x02, 0x03, 0x04});
    b.Raw(Screen(2, 2, 0).Bytes());
    s["prefix4"] = Image(b, 0, 0, 2, 2, {0, 1, 1, 0}).Trailer().Bytes();
  }
  // Ends after the 16 global colours, with neither image nor trailer. The width of 300 needs both
  // bytes of its field.
  s["header_only"] = Screen(300, 200, 3).Bytes();
  {
    GifBuilder b = Screen(3, 3, 0);
    s["no_trailer"] = Image(b, 0, 0, 3, 3, Bytes(9, 1)).Bytes();
    // Continues in the same builder, so the text stands where a block or the trailer is due. Its
    // first byte, 0x2A, is none of the values in gifblock.
    s["junk_block"] = b.Text("*junk").Bytes();
  }
  {
    GifBuilder b = Screen(8, 6, 1);
    Bytes cut = Image(Control(b, 1), 0, 0, 8, 6, px).Bytes();
    // No trailer was added, so the 7 bytes taken off come from the end of the image data, and the
    // last sub-block holds less than its length byte says.
    cut.resize(cut.size() - 7);
    s["cut_data"] = cut;
  }
  {
    // GIF asks for a code size of at least 2 even for two colours; this picture uses 1, and short
    // sub-blocks of 3 bytes.
    GifBuilder b = Screen(4, 2, 0);
    s["code_size_1"] =
        Image(b, 0, 0, 4, 2, {0, 1, 1, 0, 1, 0, 0, 1}, {.codeSize = 1, .blockSize = 3})
            .Trailer()
            .Bytes();
  }
  // Built by hand: code size 0, a sub-block of two zero bytes, then the terminator.
  s["code_size_0"] = Screen(3, 1, 0)
                         .ImageDescriptor(0, 0, 3, 1)
                         .Raw({0x00, 0x02, 0x00, 0x00, 0x00})
                         .Trailer()
                         .Bytes();
  {
    GifBuilder b;
    // The signature's letters are in mixed case; the rest is an ordinary 1 x 1 picture with two
    // colours.
    b.Header("gIf89a").ScreenDescriptor(1, 1, 0xF0).ColorTable(2);
    s["lowercase_sig"] = Image(b, 0, 0, 1, 1, {0}).Trailer().Bytes();
  }
  return s;
}

// The decoder targets take a flag byte (bit 0 interlaced, the rest the pre-fill value), the
// frame's width and height (16 bits each) and the image data.
Seeds LzwSeeds() {
  // Sizes go low byte first, so a width of 300 becomes 0x2C, 0x01. The image data starts at offset
  // 5, a position LzwDiffSeeds relies on.
  const auto frame = [](uint8_t flags, uint16_t width, uint16_t height, const Bytes& data) {
    Bytes input{flags, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)};
    input.insert(input.end(), data.begin(), data.end());
    return input;
  };
  Seeds s;
  // Taken lowest bit first, 0x8C 0x56 holds the 3-bit codes 4 (clear), 1, 2 and 3. By then the
  // table has 8 entries, so the end code 5 is read with 4 bits. The pixels are 1, 2, 3.
  s["worked3x1"] = frame(0x00, 3, 1, {0x02, 0x02, 0x8C, 0x56, 0x00});
  // 0x84 0x51 gives clear, 0, 6, 0 and end. Code 6 is used just before its entry exists, so a
  // decoder must form it from the previous string and its first pixel: 0, 0. Together that makes
  // four pixels of 0.
  s["worked2x2"] = frame(0x00, 2, 2, {0x02, 0x02, 0x84, 0x51, 0x00});
  s["interlaced"] = frame(0x01, 8, 10, ImageData(Pattern(8, 10)));
  s["codes8"] = frame(0x0E, 64, 64, ImageData(Busy(64, false), {.codeSize = 8}));
  s["full_table"] =
      frame(0x00, 80, 80, ImageData(Busy(80, true), {.codeSize = 8, .clearWhenFull = false}));
  // A frame without any pixels, although the data codes two.
  s["size_zero"] = frame(0x00, 0, 0, ImageData({1, 2}));
  s["short_blocks"] =
      frame(0x00, 4, 2, ImageData({0, 1, 1, 0, 1, 0, 0, 1}, {.codeSize = 1, .blockSize = 2}));
  return s;
}

// The same frames with a sixth byte: how much more the stream claims to hold than it does.
Seeds LzwDiffSeeds() {
  Seeds s;
  // The binding copies each entry, so input can be changed freely. Offset 5 is just behind the
  // flag byte and the two sizes; the 0 put there claims nothing beyond the real data.
  for (auto [name, input] : LzwSeeds()) {
    input.insert(input.begin() + 5, 0x00);
    s[name] = input;
  }
  // A 3 x 1 frame whose sixth byte claims 5 bytes more than follow. The data also stops before its
  // terminator, so a decoder runs into the missing part.
  s["claims_more"] = {0x00, 0x03, 0x00, 0x01, 0x00, 0x05, 0x02, 0x02, 0x8C, 0x56};
  return s;
}

// ---------------------------------------------------------------------------------------------
// JPEG and the platform's formats

Bytes Prefix(Bytes bytes, size_t length) {
  // The minimum keeps resize from padding a short input with zeros.
  bytes.resize(std::min(bytes.size(), length));
  return bytes;
}

Seeds JpegSeeds() {
  using qv::test::MakeJpeg;
  const std::string_view noPicture = "\x00\x01text that is no picture";
  // JPEG codes blocks of 8 x 8 pixels, so the 7 x 3 picture fills not even one. The cut one keeps
  // at most 150 bytes.
  return {
      {"baseline", MakeJpeg(120, 80, false)},
      {"gray", MakeJpeg(7, 3, false, 1)},
      {"progressive", MakeJpeg(64, 48, true)},
      {"header_cut", Prefix(MakeJpeg(16, 16, false), 150)},
      {"empty", {}},
      {"no_soi", Bytes(noPicture.begin(), noPicture.end())},
  };
}

Seeds BmpSeeds() {
  using qv::test::MakeBmp;
  using qv::test::MakeBmpFile;
  // A negative height means that the top row is stored first. The 12 selects the old core header
  // in place of the 40-byte one, and 30 bytes end inside the info header, 16 bytes after the
  // 14-byte file header.
  return {
      {"rgb24", MakeBmpFile(3, 2)},        {"top_down", MakeBmpFile(5, -4, 32)},
      {"core8", MakeBmpFile(4, 4, 8, 12)}, {"mono", MakeBmpFile(9, 3, 1)},
      {"planes2", MakeBmp(2, 2, 40, 2)},   {"header_only", Prefix(MakeBmpFile(2, 2), 30)},
  };
}

Seeds IcoSeeds() {
  using qv::test::MakeIco;
  // An icon directory starts with six bytes: a reserved word, the type (1 icon, 2 cursor) and the
  // count. Without entries that is the whole file, and five bytes cut the count in half.
  const std::vector<qv::test::TIconEntry> one = {{16, 16, 32}};
  return {
      {"one_icon", MakeIco(one)},
      {"type0", MakeIco({}, 0)},
      {"cursor", MakeIco(one, 2)},
      {"six_bytes", MakeIco({})},
      {"five_bytes", Prefix(MakeIco({}), 5)},
  };
}

Seeds WmfSeeds() {
  using qv::test::MakePlaceableWmf;
  Bytes badChecksum = MakePlaceableWmf(0, 0, 10, 10, 96);
  // The checksum is the last word of the 22-byte placeable header, at bytes 20 and 21. Flipping
  // one bit of it makes it disagree with the words before it.
  badChecksum[20] ^= 1;
  // At 1440 units an inch, 1440 x 720 units are 1 x 0.5 inch, while inch 0 would be a division by
  // zero. From 100 to -32768 is -32868, more than 16 bits hold.
  return {
      {"inch1440", MakePlaceableWmf(0, 0, 1440, 720, 1440)},
      {"inch0", MakePlaceableWmf(-100, -50, 100, 50, 0)},
      {"negative", MakePlaceableWmf(100, 100, -32768, 32767, 1)},
      {"bad_checksum", badChecksum},
      {"header_only", Prefix(MakePlaceableWmf(0, 0, 96, 96, 96), 22)},
  };
}

Seeds EmfSeeds() {
  using qv::test::MakeEmf;
  // The frame is in hundredths of a millimetre: 2540 is 25.4 mm, and 1920 pixels on 508 mm make
  // that 96 pixels. Zero millimetres leave nothing to divide by, and 60 bytes end inside the
  // header record.
  return {
      {"plain", MakeEmf(0, 0, 2540, 1270, 1920, 1080, 508, 285)},
      {"negative_frame", MakeEmf(1000, 1000, -5000, 200, 1920, 1080, 508, 285)},
      {"zero_mm", MakeEmf(0, 0, 2540, 1270, 1920, 1080, 0, 0)},
      {"short_record", MakeEmf(0, 0, 2540, 1270, 1920, 1080, 508, 285, 4000)},
      {"cut", Prefix(MakeEmf(0, 0, 2540, 1270, 1920, 1080, 508, 285), 60)},
  };
}

Seeds CommandLineSeeds() {
  // The line with control characters is split into several literals because a hex escape takes in
  // all hex digits that follow: "\x01a" would be one character.
  const std::string_view lines[] = {
      "quorvel.exe bild.gif bericht.txt",
      R"("C:\Program Files\Quorvel\quorvel.exe" "C:\Bilder\mein bild.gif" "C:\Temp\out.txt")",
      R"(quorvel ""x"" ab"c d"e "unclosed)",
      "  \t quorvel\x01"
      "a\x1f"
      "b\x20"
      "c   ",
      R"(q "" "" second)",
      "",
      "\"",
  };
  Seeds s;
  // Names come from the position, so inserting a line in the middle renames the seeds after it.
  int i = 0;
  for (const std::string_view line : lines) {
    s["line" + std::to_string(i++)] = Bytes(line.begin(), line.end());
  }
  return s;
}

// The browser-size readers: the first byte says whether the rest is declared SVG (1) or not (0).
Seeds WebSeeds() {
  using namespace qv::test;
  const TFile lossy = WebpLossy();
  // Drops the 12 bytes of "RIFF", size and "WEBP", leaving the picture's chunk to be wrapped again
  // in the extended file below.
  const TFile frame(lossy.begin() + 12, lossy.end());
  // The acTL chunk announces one frame and stands before the image data, as APNG requires. The
  // GIF's 3 x 3 frame at 5, 5 lies wholly outside its 2 x 2 screen.
  const std::map<std::string, TFile> raster = {
      {"ok_3x2.png", Png(3, 2)},
      {"apng_ok.png",
       Join({PngSignature(), PngIhdr(3, 2), PngChunk("acTL", {0, 0, 0, 1, 0, 0, 0, 0}),
             PngFctl(3, 2), PngIdat(3, 2), PngIend()})},
      {"frame_outside.gif", Join({GifHeader(2, 2), GifFrame(5, 5, 3, 3), {';'}})},
      {"exif6.jpg", JpegWithOrientation(MakeJpeg(6, 4, false), 6)},
      {"lossy.webp", lossy},
      {"lossless.webp", WebpLossless()},
      {"vp8x_same.webp", WebpExtended(3, 2, 0, frame)},
      {"crop_irot.avif", Avif(8, 6, {.QuarterTurns = 1, .CropWidth = 4, .CropHeight = 2})},
      {"core12.bmp", MakeBmpFile(3, 2, 24, 12)},
      {"rle8.bmp", MakeBmpFile(3, 2, 8, 40, 1, false)},
      {"two_16_32.ico", MakeIco({{16, 16, 32}, {32, 32, 32}})},
  };
  // Plain Bytes means the vector alias of this file, which hides the helper of that name, so the
  // helper is written with its full namespace.
  const std::map<std::string, TFile> svg = {
      {"vb_w.svg", Svg("width=\"100\" viewBox=\"0 0 40 20\"")},
      {"units_em_fs.svg", Svg("width=\"2em\" height=\"1em\" font-size=\"10\"")},
      {"xmldecl.svg", Join({qv::test::Bytes("<?xml version=\"1.0\"?>\n"), Svg("width=\"7pt\"")})},
  };
  Seeds s;
  // Both groups go into one map, so a name used in both would overwrite the first; the file
  // endings keep them apart.
  for (const auto& [declaredSvg, files] : {std::pair{0, raster}, std::pair{1, svg}}) {
    for (const auto& [name, bytes] : files) {
      Bytes input{static_cast<uint8_t>(declaredSvg)};
      input.insert(input.end(), bytes.begin(), bytes.end());
      s[name] = input;
    }
  }
  return s;
}

// The page fixer: the markup a fix must read as a browser does.
Seeds PageSeeds() {
  // Markup inside title, comment, script and textarea is text and holds no images. An unquoted
  // value takes in a slash, so alt=a/ means "a/", and of two attributes with the same name the
  // first counts: src is a.png and width is 3.
  const std::string_view pages[][2] = {
      {"foreign.html",
       "<svg><![CDATA[<img src=a>]]><img src=a.png/><img src=\"a.png\" alt=a/>\n"
       "<template><img src=x></template><noscript><img src=y></noscript>"},
      {"tricky.html",
       "<!DOCTYPE html>\n<html><head><title><img src=\"img/logo.png\"></title></head>\n<body>\n"
       "<!-- <img src=\"img/logo.png\"> -->\n"
       "<script>var s = '<img src=\"img/logo.png\">';</script>\n"
       "<img src=\"img/logo.png\" alt='x > y'>\n"
       "<IMG SRC=img/logo.png\n     ALT=\"three lines\">\n"
       "<img src=\"img/logo.png\" width=\"60\">\n"
       "<img src=\"img/logo.png\" width=\"100\" height=\"100\">\n"
       "<img src=\"img/logo.png\" width=\"50%\" height=\"40\">\n"
       "<img src=\"img/logo.png\" width=\"240\" height=\"160\"/>\n"
       "<img src=\"img/missing.png\">\n<img src=\"https://example.com/x.png\">\n"
       "<img src=\"/img/logo.png?v=2#top\">\n<input type=image src=\"img/logo.png\">\n"
       "<picture><source srcset=\"img/logo.png 1x, img/a.png 2x\"><img "
       "src=\"img/a.png\"></picture>\n"
       "<img srcset=\"img/a.png 2x, img/logo.png\">\n"
       "<textarea><img src=\"img/logo.png\"></textarea>\n</body></html>\n"},
      {"repeats_and_bare_values.html",
       "<img src=a.png src=b.png width=3 width=4><img src=a.png alt=><img alt=a/ src=a.png>"},
  };
  Seeds s;
  for (const auto& [name, text] : pages) s[std::string(name)] = Bytes(text.begin(), text.end());
  return s;
}

// The tokenizer: the pages, each from the data state, and markup for the other starting states
// (the first byte chooses the state).
Seeds CssSeeds() {
  Seeds s;
  // Style sheets go in without a leading byte. The fifth has closing braces inside strings and a
  // comment, which must not end a rule.
  const std::string_view sheets[] = {
      "img { max-width: 100%; height: auto }\n.pic { width: 10px !important }",
      "@media (min-width: 600px) { #b { width: 5px } } @layer a, b; @layer b { img { width: 1px } "
      "}",
      "@import url(x.css) screen; div > p img:first-child, :is(#c, :foo) { height: 2px }",
      "img:nth-child(2n+1 of .pic), img:not(.x):has(+ span), [class~=y] *:lang(en) { width: 0 }",
      "a{b:c;;d:\"}\";e:'{'} /* } */ @supports (x:y) { img { display: none } } <!-- -->",
      "img { width: calc(100vw - 2em) } source { width: 1px } picture img { height: 3px }",
  };
  int i = 0;
  for (const std::string_view sheet : sheets)
    s["sheet" + std::to_string(i++)] = Bytes(sheet.begin(), sheet.end());
  return s;
}

// The plain XML reader against expat: SVG as sites have it, and the markup around it.
Seeds XmlRootSeeds() {
  // The second document writes the same letter as &#xE9;, &#233; and two UTF-8 bytes. In the
  // third, &#x31; is the digit 1, so the font size reads 10px, and in the fourth the entity w
  // makes the width 33.
  const std::string_view documents[] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"153mm\" viewBox=\"0 0 103 497\">"
      "<circle cx=\"461\" cy=\"325\" r=\"81\" fill=\"#8aae7a\"/></svg>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<!-- Generator: x -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xml:space=\"preserve\">"
      "<use xlink:href=\"#a\"/><text>&lt;&#xE9;&#233;\xC3\xA9</text></svg>",
      "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" style=\"font-size:&#x31;0px\r\n\">"
      "<s:g xmlns=\"urn:x\"><![CDATA[<&]]><?pi data?></s:g></s:svg>",
      "<!DOCTYPE svg [<!ENTITY w \"33\">]><svg xmlns=\"http://www.w3.org/2000/svg\" "
      "width=\"&w;\"/>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg version=\"1.1\" "
      "xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" width=\"1in\"/>",
  };
  Seeds s;
  int i = 0;
  for (const std::string_view document : documents)
    s["document" + std::to_string(i++)] = Bytes(document.begin(), document.end());
  return s;
}

Seeds TokenizerSeeds() {
  Seeds s;
  for (const auto& [name, page] : PageSeeds()) {
    // The braces make a list of one byte with value 0, the data state, and not an empty vector.
    Bytes input{0};
    input.insert(input.end(), page.begin(), page.end());
    s[name] = input;
  }
  const std::string_view others[] = {
      "\x01a</title ><b>",                      // RCDATA: the appropriate end tag
      "\x02<style>x</title>y",                  // RAWTEXT
      "\x03<!--<script>x</script>--></title>",  // script data, escaped and double escaped
      "\x04<plaintext></x>",                    // PLAINTEXT
      "\x0Dx]]>y<![CDATA[z]]]><a href='&amp;&notit;&#x80;'>",  // CDATA allowed, references
  };
  int i = 0;
  for (const std::string_view text : others) {
    s["state" + std::to_string(i++)] = Bytes(text.begin(), text.end());
  }
  return s;
}

// The whole picture load: every format's seeds under the extension of its format, and files
// whose name does not tell their format.
Seeds PictureSeeds(const std::map<std::string, Seeds>& byFormat) {
  // An input stores its extension as a position in this list, so reordering the list changes what
  // seeds written earlier mean. The comparison is case-sensitive: "gif" and "GIF" need entries of
  // their own.
  const auto index = [](std::string_view extension) {
    const auto& all = qv::test::kPictureFuzzExtensions;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == extension) return static_cast<uint8_t>(i);
    }
    std::fprintf(stderr, "write_fuzz_seeds: no extension %s\n", std::string(extension).c_str());
    // main builds all corpora before it writes the first file, so stopping here leaves the output
    // directory untouched.
    std::exit(1);
  };
  using qv::test::AsPictureFuzzInput;
  Seeds s;
  for (const auto& [extension, seeds] : byFormat) {
    for (const auto& [name, bytes] : seeds) {
      // The extension in front keeps equal names apart, as with "header_only", which GIF, BMP and
      // WMF all have.
      s[extension + "_" + name] = AsPictureFuzzInput(index(extension), bytes);
    }
  }
  const Seeds& gifs = byFormat.at("gif");
  s["png_gif_bytes"] = AsPictureFuzzInput(index("png"), gifs.at("tiny87a"));
  s["upper_GIF"] = AsPictureFuzzInput(index("GIF"), gifs.at("gce_transparent"));
  s["gif_named_jpg"] = AsPictureFuzzInput(index("jpg"), gifs.at("tiny87a"));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_fuzz_seeds OUTDIR\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  // These sets are used twice: alone for the target of their format and together for fuzz_picture.
  // "jpeg" has no target of its own and serves only the second use.
  const std::map<std::string, Seeds> formats = {
      {"gif", GifSeeds()},
      {"jpg", JpegSeeds()},
      {"jpeg", {{"baseline", qv::test::MakeJpeg(33, 17, false)}}},
      {"bmp", BmpSeeds()},
      {"ico", IcoSeeds()},
      {"wmf", WmfSeeds()},
      {"emf", EmfSeeds()},
  };
  const std::map<std::string, Seeds> corpora = {
      {"fuzz_lzw", LzwSeeds()},
      {"fuzz_lzw_diff", LzwDiffSeeds()},
      {"fuzz_gif", formats.at("gif")},
      {"fuzz_jpeg", formats.at("jpg")},
      {"fuzz_bmp", formats.at("bmp")},
      {"fuzz_ico", formats.at("ico")},
      {"fuzz_wmf", formats.at("wmf")},
      {"fuzz_emf", formats.at("emf")},
      {"fuzz_cmdline", CommandLineSeeds()},
      {"fuzz_picture", PictureSeeds(formats)},
      {"fuzz_web", WebSeeds()},
      {"fuzz_pages", PageSeeds()},
      {"fuzz_tokenizer", TokenizerSeeds()},
      {"fuzz_css", CssSeeds()},
      {"fuzz_xml_root", XmlRootSeeds()},
  };
  std::string summary;
  for (const auto& [target, seeds] : corpora) {
    // Files from an earlier run whose names no longer occur stay in place, so a renamed seed
    // leaves its old file behind.
    std::filesystem::create_directories(out / target);
    for (const auto& [name, bytes] : seeds) qv::test::WriteBytes(out / target / name, bytes);
    // Builds text such as "fuzz_bmp 6, fuzz_cmdline 7", in the map's alphabetical order.
    summary += (summary.empty() ? "" : ", ") + target + " " + std::to_string(seeds.size());
  }
  std::printf("seeds written to %s: %s\n", out.string().c_str(), summary.c_str());
  return 0;
}
