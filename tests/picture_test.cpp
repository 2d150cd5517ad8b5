/*
 * Checks how the format registry, the picture and its visual holder work together, using small
 * files written to a temporary folder. The registry is shared program state that is filled while a
 * PictureModules object lives, so a test that loads by file name creates one first. A load goes
 * from the extension to a registered class, whose factory makes the graphic; the picture takes it
 * over only on success and then notifies, and the image holder adapts its size. A recording
 * graphic, steered and read through static fields, makes the holder's queries visible: set the
 * fields before the load and read the call log right after it.
 */
#include <gtest/gtest.h>

#include "driver/picture_modules.h"
#include "gif/picture.h"
#include "picture/bitmap.h"
#include "picture/errors.h"
#include "picture/icon.h"
#include "picture/image.h"
#include "picture/jpeg.h"
#include "picture/metafile.h"
#include "picture/registry.h"
#include "support/files.h"
#include "support/pictures.h"

namespace qv {
namespace {

using test::TempDir;

TEST(FormatRegistry, StartsWithThePlatformFormatsThenGifThenJpeg) {
  const PictureModules units;
  std::vector<std::string> extensions;
  for (const TFileFormat& f : FileFormats().Entries()) extensions.push_back(f.Extension);
  EXPECT_EQ(extensions,
            (std::vector<std::string>{"wmf", "emf", "ico", "bmp", "gif", "jpeg", "jpg"}));
  EXPECT_EQ(FileFormats().Entries()[1].Description, "Erweiterte Metadateien");
  EXPECT_EQ(FileFormats().Entries()[4].Description, "GIF Image");
  EXPECT_EQ(FileFormats().Entries()[4].GraphicClass, &GIFImageClass);
  EXPECT_EQ(FileFormats().Entries()[5].Description, "JPEG-Grafikdatei");
  // Look-ups ignore case, while the entries keep the spelling they were registered with. The
  // assertion comes first because the next line dereferences the result.
  ASSERT_NE(FileFormats().FindExt("JpG"), nullptr);
  EXPECT_EQ(FileFormats().FindExt("JpG")->GraphicClass, &TJPEGImage::Class);
  EXPECT_EQ(FileFormats().FindExt("png"), nullptr);
  EXPECT_EQ(FileFormats().FindExt(""), nullptr);
}

TEST(FormatRegistry, SearchesFromTheLastEntryAndEndsInReverse) {
  {
    const PictureModules units;
    // The new entry goes to the end of the list, and the search starts there, so it hides the
    // earlier "bmp" entry without replacing it.
    RegisterFileFormat("BMP", "Neuer", TIcon::Class);
    EXPECT_EQ(FileFormats().FindExt("bmp")->GraphicClass, &TIcon::Class);
    UnregisterGraphicClass(TIcon::Class);  // removes "ico" too
    // Both entries of the icon class are gone, the added "BMP" and the platform's "ico", so the
    // search reaches the older bitmap entry again.
    EXPECT_EQ(FileFormats().FindExt("bmp")->GraphicClass, &TBitmap::Class);
    EXPECT_EQ(FileFormats().FindExt("ico"), nullptr);
  }
  EXPECT_TRUE(FileFormats().Entries().empty());
  const PictureModules again;  // a later start puts the platform's formats back
  EXPECT_EQ(FileFormats().Entries().front().Extension, "wmf");
  EXPECT_NE(FileFormats().FindExt("ico"), nullptr);
}

TEST(Picture, LoadOutcomes) {
  const PictureModules units;
  const TempDir dir;
  test::WriteBytes(dir / "a.BMP", test::MakeBmp(5, 6));
  test::WriteBytes(dir / "bad.bmp", {'B', 'A', 'D'});
  // This file exists, so the failure below comes from its extension and not from a failed open.
  test::WriteBytes(dir / "pic.png", {1, 2, 3});

  TPicture p;
  int changes = 0;
  p.OnChange = [&](TObject&) { ++changes; };
  p.LoadFromFile(dir / "a.BMP");
  ASSERT_NE(p.Graphic(), nullptr);
  EXPECT_STREQ(p.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(p.Width(), 5);
  EXPECT_EQ(changes, 1);
  // Kept to show by address that the failed loads leave the very same object in place, not an
  // equal copy.
  TGraphic* before = p.Graphic();

  // Each failure leaves the picture held before in place.
  try {
    p.LoadFromFile(dir / "pic.png");
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unbekannte Bilddateierweiterung (.png)");
  }
  try {
    // No such file was written, yet the error is about the extension: the look-up comes before the
    // open. An empty extension leaves just the dot in the message.
    p.LoadFromFile(dir / "noext");
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unbekannte Bilddateierweiterung (.)");
  }
  try {
    p.LoadFromFile(dir / "UPPER.PnG");
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Unbekannte Bilddateierweiterung (.PnG)");  // as written
  }
  EXPECT_THROW(p.LoadFromFile(dir / "missing.bmp"), EFOpenError);
  EXPECT_THROW(p.LoadFromFile(dir.Path()), EInvalidGraphic);  // the folder's name has no extension
  // Here the extension is known and the file opens, so the failure comes from the content; the
  // half-made graphic must not reach the picture.
  EXPECT_THROW(p.LoadFromFile(dir / "bad.bmp"), EInvalidGraphic);
  EXPECT_EQ(p.Graphic(), before);
  EXPECT_EQ(changes, 1);

  // Clearing notifies as a load does, which takes the count from 1 to 2.
  p.Clear();
  EXPECT_EQ(p.Graphic(), nullptr);
  EXPECT_EQ(changes, 2);
}

// A picture object that records the holder's queries.
class TRecordingGraphic final : public TGraphic {
 public:
  const char* ClassName() const override { return "TRecordingGraphic"; }
  void LoadFromStream(TStream&) override {}
  int Width() override {
    Calls += "W";
    return W;
  }
  int Height() override {
    Calls += "H";
    return H;
  }
  bool Empty() override { return false; }
  TPaletteHandle Palette() override {
    Calls += "P";
    return 0;
  }
  void SetTransparent(bool value) override {
    // Logged first and then passed on, because the test later reads the real flag through
    // Transparent().
    Calls += "T";
    TGraphic::SetTransparent(value);
  }

  // Static because the load creates the graphic itself: the test has no instance to set up
  // beforehand.
  static inline int W = 0;
  static inline int H = 0;
  static inline bool StartTransparent = false;
  static inline bool StartPaletteModified = false;
  static inline std::string Calls;
};

// The start state is applied before the log is cleared, so the "T" from this set-up does not show
// up in the expected strings.
const TGraphicClass kRecordingClass{"TRecordingGraphic", [] {
                                      auto g = std::make_unique<TRecordingGraphic>();
                                      g->PaletteModified = TRecordingGraphic::StartPaletteModified;
                                      if (TRecordingGraphic::StartTransparent)
                                        g->SetTransparent(true);
                                      TRecordingGraphic::Calls.clear();  // only the holder's
                                      return std::unique_ptr<TGraphic>(std::move(g));
                                    }};

TEST(Image, QueriesThePictureInItsOrder) {
  const PictureModules units;
  RegisterFileFormat("rec", "Test", kRecordingClass);
  const TempDir dir;
  // An empty file is enough, since the recording graphic reads nothing from its stream, but it has
  // to exist to be opened.
  test::WriteBytes(dir / "x.rec", {});
  // Adjacent literals join into one string, so the first row expects exactly "WHWHWHTWH". "P"
  // appears only in the row whose graphic starts with PaletteModified set.
  const struct {
    int w, h;
    bool transparent, palette;
    const char* calls;
    int holderW, holderH;
  } cases[] = {
      {10, 20, false, false,
       "WHWHWH"
       "T"
       "WH",
       10, 20},
      {10, 20, false, true,
       "WHWHWH"
       "T"
       "WH"
       "P",
       10, 20},
      {0, 20, false, false,
       "W"
       "T"
       "WH",
       0, 0},  // 0 wide: no height asked, size stays
      {10, 0, false, false,
       "WH"
       "T"
       "WH",
       0, 0},
      {-5, 7, false, false,
       "W"
       "T"
       "W",
       0, 0},  // narrower than the holder: no height
      // A transparent picture is made opaque (the change notifies the holder once more).
      {3, 4, true, false,
       "WHWHWH"
       "T"
       "WHWHWH"
       "T"
       "WH"
       "WH",
       3, 4},
  };
  for (const auto& c : cases) {
    TRecordingGraphic::W = c.w;
    TRecordingGraphic::H = c.h;
    TRecordingGraphic::StartTransparent = c.transparent;
    TRecordingGraphic::StartPaletteModified = c.palette;
    TImage image;
    // The holder starts at 0 x 0 instead of its default 105 x 105, so a row that expects 0, 0
    // shows that the size was left alone.
    image.SetWidth(0);
    image.SetHeight(0);
    image.SetAutoSize(true);
    TRecordingGraphic::Calls.clear();
    image.Picture().LoadFromFile(dir / "x.rec");
    EXPECT_EQ(TRecordingGraphic::Calls, c.calls) << c.w << "x" << c.h;
    EXPECT_EQ(image.Width(), c.holderW);
    EXPECT_EQ(image.Height(), c.holderH);
    EXPECT_FALSE(image.Picture().Graphic()->PaletteModified);
    EXPECT_FALSE(image.Picture().Graphic()->Transparent());
  }
  UnregisterGraphicClass(kRecordingClass);
}

TEST(Image, DefaultsAndTheIconsStandardSize) {
  const TImage fresh;
  EXPECT_EQ(fresh.Width(), 105);
  EXPECT_EQ(fresh.Height(), 105);
  EXPECT_FALSE(fresh.AutoSize());

  const PictureModules units;
  const TempDir dir;
  // These six bytes hold no picture data, so the 32 x 32 expected below is a standard size and not
  // one read from an image.
  test::WriteBytes(dir / "i.ico", {0, 0, 1, 0, 1, 0});
  TImage image;
  image.SetWidth(0);
  image.SetHeight(0);
  image.SetAutoSize(true);
  image.Picture().LoadFromFile(dir / "i.ico");
  EXPECT_EQ(image.Width(), 32);
  EXPECT_EQ(image.Height(), 32);
  image.Picture().Clear();  // emptying keeps the holder's size
  EXPECT_EQ(image.Width(), 32);
}

}  // namespace
}  // namespace qv
