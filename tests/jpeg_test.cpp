/*
 * Checks what TJPEGImage::LoadFromStream reports for JPEG data built in memory: the size for
 * whole, damaged and empty streams, the EJPEG error for data without an image, and the effect of
 * an EXIF orientation. The size tests go through LoadJpeg, which copies the results out of the
 * image. The EXIF tests build their input in layers: Tiff writes the payload, Tiff6 and Tiff6With
 * give it a fixed layout, and JpegWith wraps payloads in segments and puts them into a generated
 * file. Several tests patch or cut at fixed byte offsets, so a change to the layout Tiff writes
 * must be carried into them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "picture/errors.h"
#include "picture/jpeg.h"
#include "support/pictures.h"

namespace qv {
namespace {

// Offset of the first start-of-scan marker (FF DA).
size_t ScanStart(const std::vector<uint8_t>& jpeg) {
  // A plain byte search from behind the start-of-image marker; it does not walk the segments.
  // Without a match the result is the file's size.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i;
  }
  return jpeg.size();
}

struct Loaded {
  int width = -1;
  int height = -1;
  bool palette = false;
};

// Takes the bytes by value, so a caller's vector survives the move into the stream. Exceptions
// pass through, which the test for data without an image relies on.
Loaded LoadJpeg(std::vector<uint8_t> bytes) {
  TJPEGImage g;
  TMemoryStream s(std::move(bytes));
  g.LoadFromStream(s);
  return {g.Width(), g.Height(), g.PaletteModified};
}

// The sides differ and neither is a multiple of 8, so swapped sides or a size rounded up to whole
// blocks (128 by 48) would show.
TEST(JpegImage, MeasuresBaselineAndProgressiveFiles) {
  for (const bool progressive : {false, true}) {
    const Loaded l = LoadJpeg(test::MakeJpeg(123, 45, progressive));
    EXPECT_EQ(l.width, 123) << progressive;
    EXPECT_EQ(l.height, 45) << progressive;
    EXPECT_TRUE(l.palette);
  }
}

TEST(JpegImage, ReadsTheRestOfTheStreamFromItsPosition) {
  std::vector<uint8_t> bytes = {'x', 'y', 'z'};
  const std::vector<uint8_t> jpeg = test::MakeJpeg(9, 7, false);
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  TMemoryStream s(std::move(bytes));
  s.SetPosition(3);
  TJPEGImage g;
  g.LoadFromStream(s);
  EXPECT_EQ(g.Width(), 9);
  EXPECT_EQ(g.Height(), 7);
}

TEST(JpegImage, DamageAfterTheHeaderStillGivesTheSize) {
  const std::vector<uint8_t> jpeg = test::MakeJpeg(64, 48, false);
  const size_t sos = ScanStart(jpeg);
  // Keeps the iterator arithmetic below within the file and makes sure the cut really removes
  // something.
  ASSERT_LT(sos + 40, jpeg.size());

  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(sos + 40));
  EXPECT_EQ(LoadJpeg(cut).width, 64);

  std::vector<uint8_t> garbage = jpeg;
  // A scan header takes at most 16 bytes with its marker, so starting 20 bytes in spoils only what
  // follows it. The values depend on the index alone and are the same on every run.
  for (size_t i = sos + 20; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 13);
  const Loaded l = LoadJpeg(garbage);
  EXPECT_EQ(l.width, 64);
  EXPECT_EQ(l.height, 48);

  // Several megabytes of data are read whole into a buffer of large pages.
  std::vector<uint8_t> large = jpeg;
  // The filler comes after the complete image, so the size must not change.
  large.resize(5u << 20, 0x5A);
  EXPECT_EQ(LoadJpeg(large).height, 48);
}

// An empty stream is not an error, unlike the two-byte file in the next test.
TEST(JpegImage, EmptyStreamLeavesTheSizeAtZero) {
  const Loaded l = LoadJpeg({});
  EXPECT_EQ(l.width, 0);
  EXPECT_EQ(l.height, 0);
  EXPECT_FALSE(l.palette);
}

TEST(JpegImage, DataWithoutAnImageRaisesTheLibrarysCode) {
  const std::vector<uint8_t> jpeg = test::MakeJpeg(64, 48, false);
  const std::string text = "Dies ist kein Bild.\n";
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
  // The last case has everything before the scan and still must fail, whereas the damage test
  // above loads a file cut 40 bytes after the scan's start.
  const std::vector<std::vector<uint8_t>> bad = {
      std::vector<uint8_t>(text.begin(), text.end()),
      gif,
      {0xFF, 0xD8},
      {0xFF, 0xD8, 0xFF, 0xD9},
      std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<long>(ScanStart(jpeg))),
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    try {
      LoadJpeg(bad[i]);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "case " << i << " loaded";
    } catch (const EJPEG& e) {
      const std::string message = e.Message();
      // rfind with position 0 matches only at the start. The prefix has 13 characters, so the
      // number begins at index 13.
      EXPECT_EQ(message.rfind("JPEG-Fehler #", 0), 0u) << message;
      EXPECT_GT(std::stoi(message.substr(13)), 0) << message;
      EXPECT_STREQ(e.ClassName(), "EJPEG");
    }
  }
}

// EXIF blocks written as bytes: a TIFF structure of IFD 0 (and IFD 1, the thumbnail's) in an APP1
// segment placed right after the start-of-image marker of a libjpeg-made file.
struct IfdEntry {
  uint16_t Tag;
  uint16_t Type;
  uint32_t Count;
  // Ifd adds two zero bytes after it. In little-endian form a LONG of 6 therefore comes out right
  // (06 00 00 00); in big-endian form it would read as 0x60000.
  uint16_t Value;
};
constexpr uint16_t kOrientation = 0x0112;
constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;

// Builds the TIFF structure by chained calls. Offsets count from the byte order mark, so they are
// 6 less than the index in the payload that Exif returns.
class Tiff {
 public:
  explicit Tiff(bool bigEndian) : big_(bigEndian) {
    bytes_ = {bigEndian ? uint8_t{'M'} : uint8_t{'I'}, bigEndian ? uint8_t{'M'} : uint8_t{'I'}};
    U16(42);
    U32(8);  // IFD 0 right after the header
  }
  // Appends an IFD; the one before it points at it.
  Tiff& Ifd(const std::vector<IfdEntry>& entries) {
    // Zero means no IFD yet, since the header already points at the first. With one entry in IFD 0
    // the link is at 8 + 2 + 12 = 22 and IFD 1 starts at 26.
    if (lastNext_ != 0) Patch32(lastNext_, static_cast<uint32_t>(bytes_.size()));
    U16(static_cast<uint16_t>(entries.size()));
    for (const IfdEntry& e : entries) {
      U16(e.Tag);
      U16(e.Type);
      U32(e.Count);
      U16(e.Value);  // a SHORT sits in the first two bytes of the value field
      U16(0);
    }
    lastNext_ = bytes_.size();
    U32(0);
    return *this;
  }
  // Overwrites four bytes that must already exist; at 4 it redirects the header's offset to IFD 0.
  Tiff& Set32(size_t at, uint32_t value) {
    Patch32(at, value);
    return *this;
  }
  std::vector<uint8_t> Exif() const {
    std::vector<uint8_t> payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), bytes_.begin(), bytes_.end());
    return payload;
  }

 private:
  void U16(uint16_t v) {
    const uint8_t a = static_cast<uint8_t>(v >> 8), b = static_cast<uint8_t>(v);
    bytes_.push_back(big_ ? a : b);
    bytes_.push_back(big_ ? b : a);
  }
  void U32(uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    Patch32(bytes_.size() - 4, v);
  }
  void Patch32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
      // i = 0 takes the highest byte, which goes first in big-endian order and last in
      // little-endian: 8 becomes 00 00 00 08 or 08 00 00 00.
      bytes_[at + (big_ ? i : 3 - i)] = static_cast<uint8_t>(v >> (8 * (3 - i)));
    }
  }
  bool big_;
  std::vector<uint8_t> bytes_;
  size_t lastNext_ = 0;
};

// The payload has 44 bytes: the entry count at 14, the first entry at 16, the orientation entry at
// 28 and the link at 40. Orientation comes second, so a reader has to step past another entry.
std::vector<uint8_t> Tiff6(bool big, uint16_t value) {
  return Tiff(big).Ifd({{0x0100, kShort, 1, 40}, {kOrientation, kShort, 1, value}}).Exif();
}

// The orientation-6 payload of Tiff6(false, 6) with the byte at index at set to value.
std::vector<uint8_t> Tiff6With(size_t at, uint8_t value) {
  std::vector<uint8_t> b = Tiff6(false, 6);
  b[at] = value;
  return b;
}

// The segments, each given by its payload, inserted after the start-of-image marker.
std::vector<uint8_t> JpegWith(const std::vector<std::vector<uint8_t>>& app1Payloads,
                              bool progressive = false, int width = 40, int height = 30) {
  std::vector<uint8_t> jpeg = test::MakeJpeg(width, height, progressive);
  std::vector<uint8_t> segments;
  for (const std::vector<uint8_t>& payload : app1Payloads) {
    // The length field counts its own two bytes but not the marker: a payload of 44 bytes gives
    // 46.
    const size_t length = payload.size() + 2;
    segments.insert(segments.end(),
                    {0xFF, 0xE1, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    segments.insert(segments.end(), payload.begin(), payload.end());
  }
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

TEST(JpegExif, OrientationAsBrowsersShowIt) {
  const std::vector<uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0, '<', 'x', '>'};
  std::vector<uint8_t> cut = Tiff6(false, 6);
  // 34 bytes remain, so the entry at 28 keeps its tag and type but only half of its count.
  cut.resize(cut.size() - 10);  // the segment ends inside the orientation entry
  std::vector<uint8_t> manyEntries = Tiff6(false, 6);
  // The third entry would need 12 bytes from 40, where only 4 are left; the intact orientation
  // entry before it must then be ignored too.
  manyEntries[14] = 3;  // IFD 0 claims a third entry beyond the segment
  // Orientation is the raw value found: 0 and 9 are reported but swap nothing, and nullopt means
  // no usable entry. In the last-byte case the structure has 26 bytes, so at offset 25 not even
  // the entry count fits.
  const struct Case {
    std::string Name;
    std::vector<std::vector<uint8_t>> Segments;
    bool Progressive;
    bool Swapped;
    std::optional<int> Orientation;
  } cases[] = {
      {"none", {}, false, false, std::nullopt},
      {"value 0", {Tiff6(false, 0)}, false, false, 0},
      {"value 9", {Tiff6(true, 9)}, false, false, 9},
      {"type LONG",
       {Tiff(false).Ifd({{kOrientation, kLong, 1, 6}}).Exif()},
       false,
       false,
       std::nullopt},
      {"count 2",
       {Tiff(true).Ifd({{kOrientation, kShort, 2, 6}}).Exif()},
       false,
       false,
       std::nullopt},
      {"only in IFD 1",
       {Tiff(false).Ifd({{0x0100, kShort, 1, 40}}).Ifd({{kOrientation, kShort, 1, 6}}).Exif()},
       false,
       false,
       std::nullopt},
      {"first EXIF segment counts", {Tiff6(false, 1), Tiff6(false, 6)}, false, false, 1},
      {"XMP before EXIF", {xmp, Tiff6(true, 8)}, false, true, 8},
      {"IFD offset past the segment",
       {Tiff(false).Ifd({}).Set32(4, 4000).Exif()},
       false,
       false,
       std::nullopt},
      {"IFD offset at the last byte",
       {Tiff(true).Ifd({{kOrientation, kShort, 1, 6}}).Set32(4, 25).Exif()},
       false,
       false,
       std::nullopt},
      {"segment cut short", {cut}, false, false, std::nullopt},
      {"more entries than the segment holds", {manyEntries}, false, false, std::nullopt},
      {"byte order II but not magic 42", {Tiff6With(8, 43)}, false, false, std::nullopt},
      {"unknown byte order", {Tiff6With(7, 'M')}, false, false, std::nullopt},
      {"Exif without its two zero bytes", {Tiff6With(5, 0xFF)}, false, false, std::nullopt},
      {"progressive", {Tiff6(true, 6)}, true, true, 6},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const bool big : {false, true}) {
    for (uint16_t v = 1; v <= 8; ++v) {
      // Values 5 to 8 turn the picture by a quarter or mirror it across a diagonal, so width and
      // height change places.
      all.push_back({std::string(big ? "MM " : "II ") + std::to_string(v),
                     {Tiff6(big, v)},
                     false,
                     v >= 5,
                     v});
    }
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.Name);
    TJPEGImage g;
    TMemoryStream s(JpegWith(c.Segments, c.Progressive));
    g.LoadFromStream(s);
    // The frame size stays as stored in the file; only Width and Height follow the orientation.
    EXPECT_EQ(g.FrameWidth(), 40);
    EXPECT_EQ(g.FrameHeight(), 30);
    EXPECT_EQ(g.Width(), c.Swapped ? 30 : 40);
    EXPECT_EQ(g.Height(), c.Swapped ? 40 : 30);
    EXPECT_EQ(g.Orientation(), c.Orientation);
  }
}

TEST(JpegExif, NeverChangesWhichFilesFail) {
  // Cut inside the EXIF segment: the header is never reached, with or without EXIF.
  for (const bool exif : {false, true}) {
    std::vector<uint8_t> payload = Tiff6(false, 6);
    // Changing one letter keeps the length, so the two files differ only in whether the segment is
    // recognised as EXIF.
    if (!exif) payload[0] = 'X';
    std::vector<uint8_t> bytes = JpegWith({payload});
    // Six bytes go to the two markers and the length, leaving 14 of the 44 payload bytes: the TIFF
    // header is whole, but no IFD follows.
    bytes.resize(20);
    TJPEGImage g;
    TMemoryStream s(std::move(bytes));
    EXPECT_THROW(g.LoadFromStream(s), EJPEG) << exif;
  }
}

}  // namespace
}  // namespace qv
