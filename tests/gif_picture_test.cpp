/*
 * Checks the picture as a whole: the item lists that own its parts, the course of a load with its
 * progress, warnings and failures, and the palette it answers. List tests use probe items that log
 * their own destruction, which makes the order of removing and freeing visible. Load tests compare
 * the recorded events and the state left behind, since a failed load keeps the frames already
 * finished and puts the stream back. Palette tests run in a fixture that restores the display
 * setting and counts live palettes, so each handle must be freed by its owner before the test body
 * ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/frames.h"
#include "gif/header.h"
#include "gif/picture.h"
#include "platform/muldiv.h"
#include "support/gif_builder.h"

namespace qv {
namespace {

using test::GifBuilder;
using test::GifEvents;
using test::TryLoad;

// An item that records its own destruction and what its list looked like then.
class ProbeItem final : public TGIFItem {
 public:
  // The item keeps references to the list and the log, so both must still exist when it is freed.
  ProbeItem(int id, TGIFList& list, std::vector<std::string>& log)
      : TGIFItem(list.OwnerImage()), id_(id), list_(list), log_(log) {}
  // Asks the list to remove this item while it is being destroyed. An index of 0 or more in the
  // log would mean that the list still held a pointer to a half-destroyed item; -1 means it was
  // taken out first.
  ~ProbeItem() override {
    const int index = list_.RemoveItem(this);
    log_.push_back(std::to_string(id_) + " freed, count " + std::to_string(list_.ItemCount()) +
                   ", remove " + std::to_string(index));
  }
  const char* ClassName() const override { return "ProbeItem"; }
  void LoadFromStream(TStream&) override {}

 private:
  int id_;
  TGIFList& list_;
  std::vector<std::string>& log_;
};

class ProbeList final : public TGIFList {
 public:
  explicit ProbeList(TGIFImage& image) : TGIFList(image) {}
  const char* ClassName() const override { return "ProbeList"; }
};

TEST(GifList, ItemsAreOutOfTheListBeforeTheyAreFreedFirstToLast) {
  // The log is declared first and so destroyed last, after the list and any items it may still
  // hold.
  std::vector<std::string> log;
  TGIFImage image;
  ProbeList list(image);
  for (int id = 0; id < 4; ++id) {
    EXPECT_EQ(list.Append(std::make_unique<ProbeItem>(id, list, log)), id);
  }
  // The item is taken out before it is freed, so its destructor already sees 3 items and not 4.
  list.DeleteAt(1);
  EXPECT_EQ(log, std::vector<std::string>{"1 freed, count 3, remove -1"});
  log.clear();

  // All items leave the list before the first one is freed. That is why each of the three sees a
  // count of 0, and not 2, 1 and 0.
  list.ClearItems();
  EXPECT_EQ(log,
            (std::vector<std::string>{"0 freed, count 0, remove -1", "2 freed, count 0, remove -1",
                                      "3 freed, count 0, remove -1"}));
  EXPECT_EQ(list.RemoveItem(nullptr), -1);
}

TEST(GifList, RemoveItemTakesAnItemOutWithoutFreeingIt) {
  // Item 0 is still in the list when the test ends, so the log has to outlive the list.
  std::vector<std::string> log;
  TGIFImage image;
  ProbeList list(image);
  list.Append(std::make_unique<ProbeItem>(0, list, log));
  list.Append(std::make_unique<ProbeItem>(1, list, log));
  // RemoveItem answers an index and not the item, so the pointer must be fetched beforehand or the
  // item could no longer be freed.
  TGIFItem* second = &list.ItemAt(1);
  EXPECT_EQ(list.RemoveItem(second), 1);
  EXPECT_EQ(list.ItemCount(), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(list.RemoveItem(second), -1);  // already out: harmless
  delete second;  // now the caller's: its destructor finds itself out of the list
  EXPECT_EQ(log, std::vector<std::string>{"1 freed, count 1, remove -1"});
}

// A frame of comment sub-blocks that ends exactly at end (header of 13 bytes, 21 FE, blocks, 00),
// then the trailer and padding up to size.
GifBuilder CommentFrameEndingAt(size_t end, size_t size) {
  // The end must be at least 18: 13 header bytes, 2 introducer bytes, one sub-block of 2 bytes and
  // the terminator. A smaller end would make the subtraction wrap around or produce an empty
  // block. The size needs at least one byte more than the end, for the trailer.
  GifBuilder b;
  b.Screen(1, 1).Raw({0x21, 0xFE});
  size_t left = end - b.Size() - 1;  // the terminator comes last
  std::vector<std::vector<uint8_t>> blocks;
  while (left > 0) {
    // A sub-block is a length byte and up to 255 data bytes, so it covers at most 256. For end 505
    // there are 505 - 15 - 1 = 489 bytes to fill, done with blocks of 256 and 233.
    size_t take = std::min<size_t>(256, left);
    // With 257 bytes left, taking 256 would strand one. Taking 255 leaves 2, enough for a length
    // byte and one data byte.
    if (left - take == 1) --take;  // a lone length byte would be a terminator
    blocks.emplace_back(take - 1, 'x');
    left -= take;
  }
  b.SubBlocks(blocks).Trailer().PadTo(size);
  return b;
}

TEST(GifPicture, ProgressPercentAfterAFrameIsRounded) {
  // The file has 1000 bytes, so the position after the frame is the percentage times ten. 505 is
  // 50.5 percent and rounds up to 51, 504 rounds down to 50, and 999 gives 100, where cutting off
  // would give 99.
  const std::pair<size_t, int> cases[] = {{505, 51}, {504, 50}, {999, 100}, {100, 10}};
  for (const auto& [end, percent] : cases) {
    SCOPED_TRACE(end);
    auto b = CommentFrameEndingAt(end, 1000);
    ASSERT_EQ(b.Size(), 1000u);
    TGIFImage image;
    GifEvents events;
    events.Attach(image);
    auto stream = b.Stream();
    ASSERT_EQ(TryLoad(image, stream), "");
    ASSERT_EQ(image.FrameList().ItemCount(), 1);
    // One notification at the start, one for the frame and one at the end, so index 1 is the
    // frame's.
    ASSERT_EQ(events.Progress.size(), 3u);
    EXPECT_EQ(events.Progress[1].PercentDone, percent);
  }
}

// The picture sends the first and last notification, and the frame list sends one after each
// frame. Just the last one asks for an immediate redraw.
TEST(GifPicture, LoadSendsStartFramesAndEndNotifications) {
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  auto stream = GifBuilder().Screen(4, 4, 4).Image(2, 2).Image(1, 1).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  ASSERT_EQ(events.Progress.size(), 4u);
  const auto& p = events.Progress;
  EXPECT_EQ(p[0].Sender, "TGIFImage");
  EXPECT_EQ(p[0].Stage, TProgressStage::Starting);
  EXPECT_EQ(p[0].PercentDone, 0);
  EXPECT_FALSE(p[0].RedrawNow);
  for (size_t i : {size_t{1}, size_t{2}}) {
    EXPECT_EQ(p[i].Sender, "TGIFImageList");
    EXPECT_EQ(p[i].Stage, TProgressStage::Running);
    EXPECT_FALSE(p[i].RedrawNow);
  }
  // After the second frame the trailer byte alone is left, so the position is one less than the
  // size.
  EXPECT_EQ(p[2].PercentDone, MulDiv(stream.Size() - 1, 100, stream.Size()));
  EXPECT_EQ(p[3].Sender, "TGIFImage");
  EXPECT_EQ(p[3].Stage, TProgressStage::Ending);
  EXPECT_EQ(p[3].PercentDone, 100);
  EXPECT_TRUE(p[3].RedrawNow);
  for (const auto& step : p) EXPECT_EQ(step.Msg, "Loading...");
  EXPECT_TRUE(events.Warnings.empty());
  EXPECT_FALSE(image.PaletteModified);
}

// 02 02 C4 71 00: clear, 0, 7 (two above the next free entry), 0, then 7 again, whose entry was
// defined with itself as prefix.
const std::vector<uint8_t> kCircularImageData = {0x02, 0x02, 0xC4, 0x71, 0x00};

TEST(GifPicture, ErrorInTheSecondFrameKeepsTheFirstAndPutsTheStreamBack) {
  GifBuilder b;
  // The load starts at byte 3, behind the text, so that putting the stream back can be told apart
  // from rewinding it to 0. The second frame has a valid descriptor and fails while its pixels are
  // decoded.
  b.Text("xyz").Screen(10, 10, 4).Image(3, 3).ImageDescriptor(0, 0, 10, 1).Raw(kCircularImageData);
  b.Trailer();
  TMemoryStream stream = b.Stream();
  stream.SetPosition(3);
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  EXPECT_EQ(TryLoad(image, stream), "Circular decoder table entry");
  EXPECT_EQ(stream.Position(), 3);
  ASSERT_EQ(image.FrameList().ItemCount(), 1);
  EXPECT_EQ(image.FrameList().FrameAt(0).ImageWidth(), 3);
  // The failed frame is gone, pixels and all.
  EXPECT_EQ(image.PixelBytesInUse(), 9u);
  // Start, first frame and end; the failed frame sends none. The end is announced even for a
  // failure, but with 0 percent.
  ASSERT_EQ(events.Progress.size(), 3u);
  EXPECT_EQ(events.Progress.back().Stage, TProgressStage::Ending);
  EXPECT_EQ(events.Progress.back().PercentDone, 0);
  EXPECT_TRUE(events.Progress.back().RedrawNow);
  // What was read stays until the next load or reset.
  EXPECT_EQ(image.Width(), 10);
}

TEST(GifPicture, SecondLoadLeavesNothingOfTheFirst) {
  TGIFImage image;
  auto first = GifBuilder().Screen(40, 30, 4).Image(4, 4).Image(2, 2).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, first), "");
  ASSERT_EQ(image.FrameList().ItemCount(), 2);
  // The palette is made on request, so it has to be asked for here. Otherwise the second load
  // would have none to delete and the count below would not drop.
  ASSERT_NE(image.Palette(), 0u);
  const int live = LivePaletteCount();

  auto second = GifBuilder().Screen(7, 5).Image(3, 1).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, second), "");
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.Height(), 5);
  EXPECT_EQ(image.FrameList().ItemCount(), 1);
  EXPECT_EQ(image.FrameList().FrameAt(0).ImageWidth(), 3);
  EXPECT_EQ(image.HeaderItem().GlobalColorMap().ColorCount(), 0);
  // Just the 3x1 frame is counted; the 16 and 4 bytes of the first picture's frames were given
  // back.
  EXPECT_EQ(image.PixelBytesInUse(), 3u);
  EXPECT_EQ(LivePaletteCount(), live - 1);  // the first picture's palette was deleted
}

// The frame list warns about 0x2A and stops there without consuming it. The trailer then reads the
// same byte and warns in turn. Neither warning makes the load fail.
TEST(GifPicture, UnknownBlockByteWarnsTwiceInOrderAndLoads) {
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  auto stream = GifBuilder().Screen(4, 4).Image(2, 2).U8(0x2A).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  EXPECT_EQ(image.FrameList().ItemCount(), 1);
  EXPECT_EQ(events.WarningLines(), (std::vector<std::string>{
                                       "TGIFImageList: Unknown GIF block type",
                                       "TGIFTrailer: Invalid Image trailer",
                                   }));
  for (const auto& w : events.Warnings) EXPECT_EQ(w.Severity, 1);
}

TEST(GifPicture, WithoutAHandlerWarningsAreDroppedAndTheLoadIsTheSame) {
  TGIFImage image;
  auto stream = GifBuilder().Screen(4, 4).Image(2, 2).U8(0x2A).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  EXPECT_EQ(image.FrameList().ItemCount(), 1);
  EXPECT_EQ(stream.Position(), stream.Size() - 1);  // the ";" after the bad byte stays unread
}

// The first warning already ends the load. The handler's exception reaches the caller with its own
// type and text, and the stream is put back as for any other failure.
TEST(GifPicture, ErrorThrownByTheWarningHandlerEndsTheLoad) {
  TGIFImage image;
  image.WarningHandler = [](TObject&, TGIFSeverity, const char* message) {
    throw std::runtime_error(message);
  };
  auto stream = GifBuilder().Screen(4, 4).Image(2, 2).U8(0x2A).Stream();
  try {
    image.LoadFromStream(stream);
    ADD_FAILURE() << "the handler's error did not pass";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unknown GIF block type");
  }
  EXPECT_EQ(stream.Position(), 0);
}

// Frames, extra bytes and a missing trailer have no influence on the size: a 5x5 frame on a 0x0
// screen leaves the picture at 0x0. None of these files brings a warning.
TEST(GifPicture, SizeIsTheLogicalScreenOnly) {
  struct Case {
    const char* name;
    GifBuilder gif;
    int width, height, frames;
  };
  const Case cases[] = {
      {"zero screen, bigger frame", GifBuilder().Screen(0, 0).Image(5, 5).Trailer(), 0, 0, 1},
      {"bytes after the trailer", GifBuilder().Screen(9, 8).Image(2, 2).Trailer().Text("junk!"), 9,
       8, 1},
      {"no trailer", GifBuilder().Screen(9, 8).Image(2, 2), 9, 8, 1},
      {"no frames", GifBuilder().Screen(3, 2, 2), 3, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    GifEvents events;
    events.Attach(image);
    auto stream = c.gif.Stream();
    ASSERT_EQ(TryLoad(image, stream), "");
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_EQ(image.FrameList().ItemCount(), c.frames);
    // Being empty depends on the frames and not on the size: the 0x0 picture with a frame is not
    // empty, and the 3x2 picture without frames is.
    EXPECT_EQ(image.Empty(), c.frames == 0);
    EXPECT_TRUE(events.Warnings.empty());
  }
}

// The class record creates the picture behind a TGraphic pointer, so the cast is what proves the
// type of the object.
TEST(GifPicture, RegisteredClassBuildsAGifPicture) {
  EXPECT_STREQ(GIFImageClass.Name, "TGIFImage");
  std::unique_ptr<TGraphic> graphic = GIFImageClass.Create();
  ASSERT_NE(dynamic_cast<TGIFImage*>(graphic.get()), nullptr);
  EXPECT_TRUE(graphic->Empty());
  EXPECT_EQ(graphic->Width(), 0);
}

// Saves the palette display setting, which tests change for the whole process, and puts it back
// afterwards. The number of live palettes must be the same before and after a test; pictures local
// to the test body are gone by the time of the check.
class GifPaletteQuery : public testing::Test {
 protected:
  void SetUp() override {
    savedDisplay_ = PaletteDisplay();
    livePalettes_ = LivePaletteCount();
  }
  void TearDown() override {
    SetPaletteDisplay(savedDisplay_);
    EXPECT_EQ(LivePaletteCount(), livePalettes_) << "a palette leaked";
  }

  // Checks the 6x6x6 colour cube. The index is 36 * red + 6 * green + blue with levels 0 to 5 in
  // steps of 51, so levels 1, 2, 3 give 51, 102, 153. The last entry, 215, has level 5 throughout.
  // A failed ASSERT leaves this helper but not the test that called it.
  static void ExpectWebPalette(TPaletteHandle handle) {
    const TLogPalette* palette = PaletteFromHandle(handle);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->Version, 0x300);
    ASSERT_EQ(palette->Entries.size(), 216u);
    const TPaletteEntry& e = palette->Entries[36 * 1 + 6 * 2 + 3];
    EXPECT_EQ(e.Red, 51);
    EXPECT_EQ(e.Green, 102);
    EXPECT_EQ(e.Blue, 153);
    EXPECT_EQ(e.Flags, 0);
    EXPECT_EQ(palette->Entries[215].Blue, 255);
  }

 private:
  bool savedDisplay_ = false;
  int livePalettes_ = 0;
};

// A picture with an empty global table and one frame with an empty local table.
GifBuilder FrameWithoutColors() {
  return GifBuilder().Screen(4, 4).Image(2, 2).Trailer();
}

// Without frames and colours the display setting decides alone: the web palette when it is on,
// handle 0 and no error when it is off.
TEST_F(GifPaletteQuery, NoTablesAndNoFrames) {
  for (const bool display : {false, true}) {
    SCOPED_TRACE(display);
    SetPaletteDisplay(display);
    TGIFImage image;
    EXPECT_EQ(image.UsesWebPalette(), display);
    if (display) {
      ExpectWebPalette(image.Palette());
    } else {
      EXPECT_EQ(image.Palette(), 0u);
    }
  }
}

// Unlike a picture without frames, one whose frame has no colours either cannot answer 0 here: the
// query ends in an error.
TEST_F(GifPaletteQuery, ReenteredQueryFailsWithoutAnyTable) {
  SetPaletteDisplay(false);
  TGIFImage image;
  auto stream = FrameWithoutColors().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  try {
    image.Palette();
    ADD_FAILURE() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "No global or local color table defined");
  }

  // The same picture answers normally once the display setting is on, so the failed query must
  // leave nothing behind that blocks the next one.
  SetPaletteDisplay(true);
  ExpectWebPalette(image.Palette());
}

TEST_F(GifPaletteQuery, WebPaletteWithoutThePaletteDisplayCondition) {
  SetPaletteDisplay(false);
  TGIFImage image;
  // Set before the load and needed after it, so loading has to leave the render options alone.
  image.RenderOptions = TGIFImage::RenderOptionWebPalette;  // bit 10 clear
  auto stream = FrameWithoutColors().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  ExpectWebPalette(image.Palette());
}

TEST_F(GifPaletteQuery, GlobalTableIsKeptAndReplacedPalettesAreDeleted) {
  SetPaletteDisplay(false);
  TGIFImage image;
  auto stream = GifBuilder().Screen(4, 4, 4).Image(2, 2).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  const TPaletteHandle first = image.Palette();
  const TLogPalette* palette = PaletteFromHandle(first);
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->Entries.size(), 4u);
  EXPECT_EQ(palette->Entries[3].Green, 252);
  EXPECT_EQ(palette->Entries[3].Flags, 4);
  // The palette is made once and kept: a second query answers the same handle, not a new palette.
  EXPECT_EQ(image.Palette(), first);

  const TPaletteHandle other = MakeWebPalette();
  // The picture takes over the new palette and deletes the one it held. The test therefore frees
  // neither handle itself.
  image.SetPalette(other);
  EXPECT_EQ(PaletteFromHandle(first), nullptr);
  EXPECT_EQ(image.Palette(), other);
  // Deleting the old palette without comparing handles would destroy the very one being set.
  image.SetPalette(other);  // the same handle again: kept
  EXPECT_NE(PaletteFromHandle(other), nullptr);
  // The reset deletes the palette that was handed over, which the fixture's count relies on.
  image.ResetContent();
  EXPECT_EQ(PaletteFromHandle(other), nullptr);
}

// With no global table the picture passes on the palette of its first frame, built from that
// frame's 4 local colours. The handle stays the frame's property.
TEST_F(GifPaletteQuery, FirstFramesLocalTableWhenThereIsNoGlobalOne) {
  SetPaletteDisplay(false);
  TGIFImage image;
  auto stream = GifBuilder()
                    .Screen(4, 4)
                    .ImageDescriptor(0, 0, 1, 1, 0x81)
                    .ColorTable(4)
                    .ImageData(2, std::vector<uint8_t>{3})
                    .Trailer()
                    .Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  const TPaletteHandle handle = image.Palette();
  EXPECT_EQ(handle, image.FrameList().FrameAt(0).PaletteHandle());
  const TLogPalette* palette = PaletteFromHandle(handle);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->Entries.size(), 4u);
  // Not kept by the picture: replacing its palette leaves the frame's alone.
  image.SetPalette(0);
  EXPECT_NE(PaletteFromHandle(handle), nullptr);
}

}  // namespace
}  // namespace qv
