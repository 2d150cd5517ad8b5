#include <gtest/gtest.h>

#include "picture/errors.h"
#include "picture/jpeg.h"
#include "support/pictures.h"

namespace qv {
namespace {

// Offset of the first start-of-scan marker (FF DA).
size_t ScanStart(const std::vector<uint8_t>& jpeg) {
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

Loaded LoadJpeg(std::vector<uint8_t> bytes) {
  TJPEGImage g;
  TMemoryStream s(std::move(bytes));
  g.LoadFromStream(s);
  return {g.Width(), g.Height(), g.PaletteModified};
}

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
  ASSERT_LT(sos + 40, jpeg.size());

  std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(sos + 40));
  EXPECT_EQ(LoadJpeg(cut).width, 64);

  std::vector<uint8_t> garbage = jpeg;
  for (size_t i = sos + 20; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 13);
  const Loaded l = LoadJpeg(garbage);
  EXPECT_EQ(l.width, 64);
  EXPECT_EQ(l.height, 48);

  // Several megabytes of data are read whole into a buffer of large pages.
  std::vector<uint8_t> large = jpeg;
  large.resize(5u << 20, 0x5A);
  EXPECT_EQ(LoadJpeg(large).height, 48);
}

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
      ADD_FAILURE() << "case " << i << " loaded";
    } catch (const EJPEG& e) {
      const std::string message = e.Message();
      EXPECT_EQ(message.rfind("JPEG-Fehler #", 0), 0u) << message;
      EXPECT_GT(std::stoi(message.substr(13)), 0) << message;
      EXPECT_STREQ(e.ClassName(), "EJPEG");
    }
  }
}

}  // namespace
}  // namespace qv
