#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "picture/bitmap.h"
#include "picture/budgets.h"
#include "picture/errors.h"
#include "picture/icon.h"
#include "picture/jpeg.h"
#include "picture/metafile.h"
#include "support/pictures.h"

namespace qv {
namespace {

using test::MakeBmp;
using test::MakeEmf;
using test::MakePlaceableWmf;
using test::PutLE16;
using test::PutLE32;

struct Size {
  int Width;
  int Height;
  bool operator==(const Size&) const = default;
};

// Loads the bytes into a new picture object of the class; nullopt when the load fails with
// EInvalidGraphic.
template <typename Graphic>
std::optional<Size> Load(const std::vector<uint8_t>& bytes) {
  Graphic g;
  TMemoryStream s{std::vector<uint8_t>(bytes)};
  try {
    g.LoadFromStream(s);
  } catch (const EInvalidGraphic&) {
    return std::nullopt;
  }
  return Size{g.Width(), g.Height()};
}

TEST(Bitmap, SizeFromEveryHeaderKind) {
  const struct {
    uint32_t header;
    int width, height;
    Size expected;
  } cases[] = {{12, 7, 5, {7, 5}},    {12, 65535, 8, {65535, 8}},   {40, 12, 8, {12, 8}},
               {40, 12, -8, {12, 8}}, {52, 3, 4, {3, 4}},           {56, 3, 4, {3, 4}},
               {64, 3, 4, {3, 4}},    {108, 640, -480, {640, 480}}, {124, 1, 1, {1, 1}},
               {40, 0, 5, {0, 5}}};
  for (const auto& c : cases) {
    EXPECT_EQ(Load<TBitmap>(MakeBmp(c.width, c.height, c.header)), c.expected) << c.header;
  }
}

TEST(Bitmap, EachCheckFails) {
  std::vector<uint8_t> wrongSignature = MakeBmp(4, 4);
  wrongSignature[1] = 'A';
  std::vector<uint8_t> cutInHeader = MakeBmp(4, 4);
  cutInHeader.resize(14 + 20);
  std::vector<uint8_t> cutInFileHeader = MakeBmp(4, 4);
  cutInFileHeader.resize(10);
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      wrongSignature,
      MakeBmp(4, 4, 40, 0),
      MakeBmp(4, 4, 40, 2),
      MakeBmp(4, 4, 12, 3),
      MakeBmp(4, 4, 16),
      MakeBmp(4, 4, 39),
      MakeBmp(4, 4, 0),
      cutInHeader,
      cutInFileHeader,
      MakeBmp(4, INT32_MIN),  // its absolute value is no int
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(Load<TBitmap>(bad[i]), std::nullopt) << i;
}

static_assert(kPixelBudget == uint64_t{2} << 30, "the cases below are made for a 2 GiB budget");

// A bitmap header with the bit depth set; MakeBmp writes 24.
std::vector<uint8_t> Bmp(int width, int height, uint16_t bits, uint32_t header = 40) {
  std::vector<uint8_t> b = test::MakeBmp(width, height, header);
  test::PutLE16(b, header == 12 ? 24 : 28, bits);
  return b;
}

// Bitmaps whose declared pixel array no reader could hold fail like a reader out of memory.
TEST(Bitmap, ThePixelArrayMustFitTheBudget) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool fits;
  } cases[] = {
      {"1 x 1509949441", Bmp(1, 1509949441, 24), false},
      {"6 x 2147483647", Bmp(6, 2147483647, 1), false},
      {"3000000 x 2000000", Bmp(3000000, 2000000, 24), false},
      {"top-down rows count by their absolute number", Bmp(3000000, -2000000, 24), false},
      {"core header 65535 x 65535", Bmp(65535, 65535, 24, 12), false},
      {"exactly the budget", Bmp(16384, 32768, 32), true},  // 65536-byte rows
      {"one row more", Bmp(16384, 32769, 32), false},
      {"rows round up to 4 bytes", Bmp(1, 536870912, 1), true},  // 4 bytes x 2^29
      {"rounded row one more", Bmp(1, 536870913, 1), false},
      {"no bit depth (compressed data)", Bmp(3000000, 2000000, 0), true},
      {"the largest depth", Bmp(2147483647, 1, 65535), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap g;
    TMemoryStream s{std::vector<uint8_t>(c.bytes)};
    if (c.fits) {
      // The pixels themselves are missing: a cut bitmap still reports its size.
      EXPECT_NO_THROW(g.LoadFromStream(s));
      EXPECT_GT(g.Width(), 0);
    } else {
      EXPECT_THROW(g.LoadFromStream(s), EOutOfMemory);
    }
  }
}

TEST(Icon, AlwaysTheStandardSizeWhenTheTypeWordFits) {
  std::vector<uint8_t> icon = {0, 0, 1, 0, 1, 0, 16, 16};
  EXPECT_EQ(Load<TIcon>(icon), (Size{32, 32}));
  std::vector<uint8_t> typeZero = {9, 9, 0, 0, 0, 0};
  EXPECT_EQ(Load<TIcon>(typeZero), (Size{32, 32}));
  const std::vector<std::vector<uint8_t>> bad = {
      {}, {0, 0, 1, 0, 1}, {0, 0, 2, 0, 1, 0}, {0, 0, 1, 1, 1, 0}, {0, 0, 0, 1, 0, 0}};
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(Load<TIcon>(bad[i]), std::nullopt) << i;
  TIcon fresh;
  EXPECT_EQ(fresh.Width(), 0);
}

TEST(Metafile, PlaceableSizeThroughHundredthsOfAMillimetre) {
  const struct {
    int16_t left, top, right, bottom;
    uint16_t inch;
    Size expected;
  } cases[] = {
      {0, 0, 1440, 720, 1440, {96, 48}},  // one inch by half an inch at 1440 units per inch
      {0, 0, 100, 50, 0, {100, 50}},      // 0 units per inch means 96
      {10, 20, 110, 70, 96, {100, 50}},
      // 7 units at 1440: 12.35 -> 12 hundredths, then 0.45 -> 0 pixels; 11 units: 19.4 -> 19,
      // then 0.718 -> 1.
      {0, 0, 7, 11, 1440, {0, 1}},
      // 1 unit at 1000: 2.54 -> 3 hundredths, 0.113 -> 0; 30 units: 76.2 -> 76, 2.87 -> 3.
      {0, 0, 1, 30, 1000, {0, 3}},
      {100, 100, 0, 0, 96, {-100, -100}},     // a reversed box gives negative sizes
      {-32768, 0, 32767, 1, 96, {65535, 1}},  // the full signed range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load<TMetafile>(MakePlaceableWmf(c.left, c.top, c.right, c.bottom, c.inch)),
              c.expected)
        << c.right << "x" << c.bottom << "@" << c.inch;
  }
}

TEST(Metafile, PlaceableChecksFail) {
  std::vector<uint8_t> wrongMagic = MakePlaceableWmf(0, 0, 10, 10, 96);
  wrongMagic[0] ^= 1;
  wrongMagic[20] ^= 1;  // the checksum still matches the changed words
  std::vector<uint8_t> wrongSum = MakePlaceableWmf(0, 0, 10, 10, 96);
  wrongSum[21] ^= 0x80;
  std::vector<uint8_t> changedBox = MakePlaceableWmf(0, 0, 10, 10, 96);
  changedBox[10] = 11;
  std::vector<uint8_t> cut = MakePlaceableWmf(0, 0, 10, 10, 96);
  cut.resize(21);
  const std::vector<std::vector<uint8_t>> bad = {{}, wrongMagic, wrongSum, changedBox, cut};
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(Load<TMetafile>(bad[i]), std::nullopt) << i;
}

TEST(Metafile, EnhancedSizeFromFrameAndReferenceDevice) {
  const struct {
    int32_t l, t, r, b, px, py, mmx, mmy;
    Size expected;
  } cases[] = {
      {0, 0, 2540, 1270, 1920, 1080, 508, 286, {96, 48}},
      {100, 200, 10100, 5200, 1024, 768, 320, 240, {320, 160}},
      // 3 hundredths on 1 px/mm: 0.03 -> 0; 50 hundredths: 0.5 -> 1 (half away from zero).
      {0, 0, 3, 50, 1, 1, 1, 1, {0, 1}},
      {0, 0, -150, -250, 1, 1, 1, 1, {-2, -3}},
      {0, 0, 100, 100, 1920, 1080, 0, 286, {-1, 4}},  // a device of 0 mm gives -1
      {INT32_MIN, 0, INT32_MAX, 100, 1, 1, 1, 1, {-1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load<TMetafile>(MakeEmf(c.l, c.t, c.r, c.b, c.px, c.py, c.mmx, c.mmy)), c.expected)
        << c.r << "x" << c.b;
  }
}

TEST(Metafile, EnhancedRecordMustBeWhole) {
  std::vector<uint8_t> longer = MakeEmf(0, 0, 2540, 2540, 100, 100, 100, 100, 140);
  EXPECT_EQ(Load<TMetafile>(longer), std::nullopt);  // 40 bytes announced but missing
  longer.resize(140);
  EXPECT_EQ(Load<TMetafile>(longer), (Size{25, 25}));

  std::vector<uint8_t> wrongSignature = MakeEmf(0, 0, 2540, 2540, 100, 100, 100, 100);
  wrongSignature[40] = 'X';  // neither enhanced nor placeable
  std::vector<uint8_t> shortHeader = MakeEmf(0, 0, 2540, 2540, 100, 100, 100, 100);
  shortHeader.resize(99);
  const std::vector<std::vector<uint8_t>> bad = {
      wrongSignature, shortHeader, MakeEmf(0, 0, 2540, 2540, 100, 100, 100, 100, 99),
      MakeEmf(0, 0, 2540, 2540, 100, 100, 100, 100, 0xFFFFFFFF)};
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(Load<TMetafile>(bad[i]), std::nullopt) << i;
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A file cut anywhere either fails with an error of the picture family or gives the whole file's
// size: no size is made up from part of a header, and nothing else escapes. (An empty stream is
// the JPEG reader's own case; damaged contents are the fuzz targets'.)
template <typename Graphic>
void ExpectCutFilesFailOrGiveTheSize(const std::vector<uint8_t>& whole) {
  const std::optional<Size> size = Load<Graphic>(whole);
  ASSERT_TRUE(size.has_value());
  for (size_t n = 1; n < whole.size(); ++n) {
    const std::optional<Size> cut =
        Load<Graphic>(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    if (cut.has_value()) {
      EXPECT_EQ(*cut, *size) << n << " of " << whole.size() << " bytes";
    }
  }
}

TEST(PictureFormats, CutFilesFailOrGiveTheWholeFilesSize) {
  ExpectCutFilesFailOrGiveTheSize<TBitmap>(test::MakeBmp(5, 5, 124));
  ExpectCutFilesFailOrGiveTheSize<TBitmap>(test::MakeBmp(5, 5, 12));
  ExpectCutFilesFailOrGiveTheSize<TIcon>({0, 0, 1, 0, 1, 0, 16, 16, 0, 0});
  ExpectCutFilesFailOrGiveTheSize<TMetafile>(test::MakePlaceableWmf(0, 0, 100, 100, 96));
  ExpectCutFilesFailOrGiveTheSize<TMetafile>(test::MakeEmf(0, 0, 100, 100, 10, 10, 10, 10));
  ExpectCutFilesFailOrGiveTheSize<TJPEGImage>(test::MakeJpeg(40, 30, false));
  ExpectCutFilesFailOrGiveTheSize<TJPEGImage>(test::MakeJpeg(40, 30, true));
}

}  // namespace
}  // namespace qv
