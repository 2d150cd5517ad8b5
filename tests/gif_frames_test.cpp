/*
 * Checks how the image blocks of a GIF become frames in a picture's list, and how the picture
 * accounts for the memory they take. A test builds the file as bytes with GifBuilder, loads it
 * through TryLoad, which answers the error text or "" on success, and then compares frames,
 * warnings and stream position. GifEvents has to be attached before the load to record its
 * warnings and progress. Where the type of an error matters, LoadFromStream is called directly
 * instead of TryLoad. Frames are used by reference, so the picture has to outlive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/extension_types.h"
#include "gif/frames.h"
#include "gif/picture.h"
#include "picture/errors.h"
#include "support/gif_builder.h"

namespace qv {
namespace {

using test::GifBuilder;
using test::GifEvents;
using test::TryLoad;

// Copies the pixels out so that they compare as a vector. A frame without a buffer gives an empty
// vector, since no range can be built from its null pointer.
std::vector<uint8_t> PixelsOf(const TGIFSubImage& frame) {
  if (frame.Pixels() == nullptr) return {};
  return {frame.Pixels(), frame.Pixels() + frame.PixelCount()};
}

// Zero bytes stand before the first image, between the images and before the trailer: 3, 1 and 2
// of them. None may become a frame, a warning or the end of the frame list.
TEST(GifFrames, ZeroFillersBetweenBlocksAreSkippedSilently) {
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  auto stream = GifBuilder()
                    .Screen(4, 4)
                    .Raw({0, 0, 0})
                    .Image(2, 1, {1, 2})
                    .U8(0)
                    .Image(1, 1, {3})
                    .Raw({0, 0})
                    .Trailer()
                    .Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  ASSERT_EQ(image.FrameList().ItemCount(), 2);
  EXPECT_EQ(PixelsOf(image.FrameList().FrameAt(0)), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(PixelsOf(image.FrameList().FrameAt(1)), (std::vector<uint8_t>{3}));
  EXPECT_TRUE(events.Warnings.empty());
  // The trailer was reached and consumed, so the zeros in front of it did not end the load early.
  EXPECT_EQ(stream.Position(), stream.Size());
}

// One zero dimension is enough to replace both: 0x10 on a 40x30 screen becomes 40x30, not 40x10.
// The position 5,6 stays as read.
TEST(GifFrames, ZeroSizeDescriptorTakesTheLogicalScreenSize) {
  struct Case {
    uint16_t screenWidth, screenHeight, width, height;
    int expectedWidth, expectedHeight;
  };
  // In the last case the screen is 0x0 as well, so the replacement gives 0x0 again.
  const Case cases[] = {
      {40, 30, 0, 10, 40, 30}, {40, 30, 10, 0, 40, 30}, {0, 0, 0, 0, 0, 0},  // stays without pixels
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TGIFImage image;
    GifEvents events;
    events.Attach(image);
    // The data hold 2 pixels while a 40x30 frame wants 1200. The load still succeeds, and the size
    // warning stays the only one.
    auto stream = GifBuilder()
                      .Screen(c.screenWidth, c.screenHeight)
                      .ImageDescriptor(5, 6, c.width, c.height)
                      .ImageData(2, std::vector<uint8_t>{1, 1})
                      .Trailer()
                      .Stream();
    ASSERT_EQ(TryLoad(image, stream), "");
    ASSERT_EQ(image.FrameList().ItemCount(), 1);
    const TGIFSubImage& frame = image.FrameList().FrameAt(0);
    EXPECT_EQ(frame.ImageWidth(), c.expectedWidth);
    EXPECT_EQ(frame.ImageHeight(), c.expectedHeight);
    EXPECT_EQ(frame.ImageLeft(), 5);
    EXPECT_EQ(frame.ImageTop(), 6);
    EXPECT_EQ(frame.PixelCount(), c.expectedWidth * c.expectedHeight);
    // Null pixels are expected exactly in the 0x0 case; the other cases must have a buffer.
    EXPECT_EQ(frame.Pixels() == nullptr, c.expectedWidth == 0);
    EXPECT_EQ(events.WarningLines(),
              std::vector<std::string>{"TGIFSubImage: Image exceeds Logical Screen size"});
    EXPECT_EQ(image.Width(), c.screenWidth);
  }
}

// The frame lies wholly outside the 10x10 screen, at 500,500 with 100x100 pixels. It is neither
// moved nor clipped, the screen does not grow to hold it, and no warning is sent.
TEST(GifFrames, FrameOutsideTheScreenIsKeptUnchanged) {
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  auto stream = GifBuilder()
                    .Screen(10, 10)
                    .ImageDescriptor(500, 500, 100, 100)
                    .ImageData(2, std::vector<uint8_t>(10000, 2))
                    .Trailer()
                    .Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  const TGIFSubImage& frame = image.FrameList().FrameAt(0);
  EXPECT_EQ(frame.ImageLeft(), 500);
  EXPECT_EQ(frame.ImageWidth(), 100);
  EXPECT_EQ(PixelsOf(frame), std::vector<uint8_t>(10000, 2));
  EXPECT_EQ(image.Width(), 10);
  EXPECT_EQ(image.Height(), 10);
  EXPECT_TRUE(events.Warnings.empty());
}

TEST(GifFrames, DescriptorIsKeptByteForByte) {
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  // After a comment, 0x2A ends the run of extensions with a warning and starts the descriptor.
  auto stream = GifBuilder()
                    .Screen(4, 4)
                    .Comment({"hi"})
                    .U8(0x2A)
                    .U16(1)
                    .U16(2)
                    .U16(2)
                    .U16(1)
                    .U8(0x38)  // sort flag and reserved bits
                    .ImageData(2, std::vector<uint8_t>{3, 0})
                    .Trailer()
                    .Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  const TGIFSubImage& frame = image.FrameList().FrameAt(0);
  // The separator is kept as read, 0x2A, followed by four 16-bit fields with the low byte first:
  // left 1, top 2, width 2, height 1. The packed byte comes last.
  const std::array<uint8_t, 10> expected{0x2A, 1, 0, 2, 0, 2, 0, 1, 0, 0x38};
  EXPECT_EQ(frame.Descriptor(), expected);
  EXPECT_EQ(frame.ImageSeparator(), 0x2A);
  // Interlacing is bit 6 (0x40) of the packed byte, and 0x38 sets just bits 3 to 5.
  EXPECT_FALSE(frame.IsInterlaced());
  // The comment came before the descriptor and belongs to the frame that follows it.
  EXPECT_EQ(frame.Extensions().ItemCount(), 1);
  EXPECT_EQ(PixelsOf(frame), (std::vector<uint8_t>{3, 0}));
  EXPECT_EQ(events.WarningLines(),
            std::vector<std::string>{"TGIFExtensionList: Invalid extension introducer"});
}

// Both packed bytes carry size code 7, which stands for 2 << 7 = 256 colours. They differ in bit 7
// alone, so that bit has to decide whether a table is read.
TEST(GifFrames, LocalColorTableOnlyWhenFlagged) {
  for (const uint8_t packed : {uint8_t{0x87}, uint8_t{0x07}}) {
    SCOPED_TRACE(int{packed});
    GifBuilder b;
    b.Screen(4, 4).ImageDescriptor(0, 0, 3, 1, packed);
    // Without the flag no table bytes may be written, or the reader would take them for the start
    // of the image data.
    if (packed & 0x80) b.ColorTable(256);
    b.ImageData(2, std::vector<uint8_t>{1, 2, 3}).Trailer();
    TGIFImage image;
    auto stream = b.Stream();
    ASSERT_EQ(TryLoad(image, stream), "");
    const TGIFSubImage& frame = image.FrameList().FrameAt(0);
    EXPECT_EQ(frame.LocalColorMap().ColorCount(), packed & 0x80 ? 256 : 0);
    EXPECT_EQ(PixelsOf(frame), (std::vector<uint8_t>{1, 2, 3}));
    // There is no global table here, so the local one is the active one even when it is empty, as
    // with 0x07.
    EXPECT_EQ(&frame.ActiveColorMap(), &frame.LocalColorMap());
  }
}

// The third argument of Screen gives the picture a global table of 4 colours, and the frame has
// none of its own. Comparing addresses shows that the frame answers the header's table itself, not
// a copy.
TEST(GifFrames, ActiveColorMapFallsBackToTheGlobalTable) {
  TGIFImage image;
  auto stream = GifBuilder().Screen(4, 4, 4).Image(1, 1).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  EXPECT_EQ(&image.FrameList().FrameAt(0).ActiveColorMap(), &image.HeaderItem().GlobalColorMap());
}

TEST(GifFrames, CutShortFramePartsFailTheLoad) {
  struct Case {
    const char* name;
    GifBuilder gif;
  };
  // A descriptor takes 10 bytes with its separator, and the first case supplies 8. In the second,
  // 0x81 announces 2 << 1 = 4 colours or 12 bytes, but 3 colours or 9 bytes follow.
  const Case cases[] = {
      {"descriptor", GifBuilder().Screen(4, 4).Raw({0x2C, 0, 0, 0, 0, 1, 0, 1})},
      {"local colour table",
       GifBuilder().Screen(4, 4).ImageDescriptor(0, 0, 1, 1, 0x81).ColorTable(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    auto stream = c.gif.Stream();
    EXPECT_EQ(TryLoad(image, stream), "Premature end of data");
    // The frame being read is dropped, and the stream returns to where the load began.
    EXPECT_EQ(image.FrameList().ItemCount(), 0);
    EXPECT_EQ(stream.Position(), 0);
  }
}

// Extensions normally belong to the image after them. When the data end first, they are kept in a
// frame of their own with width 0 and no pixels, and the missing trailer brings no warning.
TEST(GifFrames, ExtensionsAtTheEndOfTheDataMakeAFrameWithoutImage) {
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  auto stream = GifBuilder().Screen(4, 4).Image(1, 1).Comment({"end"}).Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  ASSERT_EQ(image.FrameList().ItemCount(), 2);
  const TGIFSubImage& last = image.FrameList().FrameAt(1);
  EXPECT_EQ(last.Extensions().ItemCount(), 1);
  EXPECT_EQ(last.ImageWidth(), 0);
  EXPECT_EQ(last.Pixels(), nullptr);
  EXPECT_TRUE(events.Warnings.empty());
}

// Frames announcing more pixel bytes than one picture may hold fail with the out-of-memory error
// (not a picture data error), before anything is committed for them.
TEST(GifFrames, PixelBudgetOfOnePicture) {
  {
    TGIFImage image;
    GifEvents events;
    events.Attach(image);
    // The descriptor asks for 65535 * 65535 = 4,294,836,225 bytes while the data hold one pixel,
    // so the refusal has to come from the announced size.
    auto stream = GifBuilder().Screen(1, 1).Image(65535, 65535, {1}).Trailer().Stream();
    EXPECT_THROW(image.LoadFromStream(stream), EOutOfMemory);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(image.FrameList().ItemCount(), 0);
    EXPECT_EQ(image.PixelBytesInUse(), 0u);
    ASSERT_FALSE(events.Progress.empty());
    // A failed load closes with 0 percent, not 100.
    EXPECT_EQ(events.Progress.back().PercentDone, 0);
  }
  {
    // Each of these fits alone; the two together exceed 2 GiB.
    TGIFImage image;
    // One frame takes 33000 * 33000 = 1,089,000,000 bytes. Two take 2,178,000,000, above the
    // 2,147,483,648 bytes of 2 GiB.
    auto stream =
        GifBuilder().Screen(1, 1).Image(33000, 33000, {1}).Image(33000, 33000, {1}).Stream();
    // The handlers tell the two error types apart, which a comparison of messages would not do.
    try {
      image.LoadFromStream(stream);
      ADD_FAILURE() << "no error";
    } catch (const EOutOfMemory&) {
    } catch (const EInvalidGraphic&) {
      ADD_FAILURE() << "reported as invalid picture data";
    }
    // The frame that fitted survives the failure with its pixels and stays counted until the
    // reset.
    ASSERT_EQ(image.FrameList().ItemCount(), 1);
    EXPECT_EQ(image.PixelBytesInUse(), 33000u * 33000u);
    EXPECT_EQ(image.FrameList().FrameAt(0).Pixels()[0], 1);
    image.ResetContent();
    EXPECT_EQ(image.PixelBytesInUse(), 0u);
  }
}

// The object model's budget: a GIF loads exactly when its frames, extensions and lines fit. Each
// case is loaded once to learn what it holds; a budget of exactly that loads it the same, one byte
// less fails with the out-of-memory error (not a picture data error) and the stream put back.
TEST(GifFrames, ModelBudgetEdge) {
  std::vector<std::vector<uint8_t>> oneByteBlocks(300, std::vector<uint8_t>{'x'});
  std::vector<std::string> manyLines(300, "line");
  struct Case {
    const char* name;
    GifBuilder gif;
    uint64_t atLeast;  // what the counted parts hold at the least
  };
  // The lower bounds use sizeof, so they follow the types when these change. In the first case
  // each of the 300 sub-blocks counts for its one text byte and a uint32_t, 300 * 5 = 1500 bytes.
  const Case cases[] = {
      {"one comment of many one-byte sub-blocks",
       GifBuilder().Screen(2, 2).Raw({0x21, 0xFE}).SubBlocks(oneByteBlocks).Image(1, 1).Trailer(),
       300 * (1 + sizeof(uint32_t))},
      {"many small comments",
       [] {
         GifBuilder gif;
         gif.Screen(2, 2);
         for (int i = 0; i < 200; ++i) gif.Comment({"c"});
         return gif.Image(1, 1).Trailer();
       }(),
       200 * sizeof(TGIFCommentExtension)},
      {"plain text lines and an unknown application's blocks",
       GifBuilder()
           .Screen(2, 2)
           .Raw({0x21, 0x01, 0x0C, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0})
           .SubBlocks({{'a', 'b'}, {'c'}})
           .Application("UNKNOWNAPP1", oneByteBlocks)
           .Comment(manyLines)
           .Image(1, 1)
           .Trailer(),
       300 * (sizeof(TGIFBlock) + 1) + 300 * 4},
      {"many frames with local colour tables",
       [] {
         GifBuilder gif;
         gif.Screen(2, 2);
         for (int i = 0; i < 100; ++i) {
           // Packed byte 0x87 announces 256 local colours, which is the 3 * 256 bytes per frame in
           // the bound below.
           gif.GraphicControl(0, 0, 0).ImageDescriptor(0, 0, 1, 1, 0x87).ColorTable(256);
           gif.ImageData(2, std::vector<uint8_t>{1});
         }
         return gif.Trailer();
       }(),
       100 * (sizeof(TGIFSubImage) + 3 * 256 + sizeof(TGIFGraphicControlExtension))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage measure;
    auto stream = c.gif.Stream();
    ASSERT_EQ(TryLoad(measure, stream), "");
    EXPECT_EQ(measure.ModelBudget(), kModelBudget);
    // This is the exact need of the file, used below as the budget that just fits and, less one,
    // as the budget that just fails.
    const uint64_t held = measure.ModelBytesInUse();
    EXPECT_GE(held, c.atLeast);
    {
      TGIFImage image;
      // The budget has to be set before the load, because it is checked while the parts are read.
      image.SetModelBudget(held);
      auto again = c.gif.Stream();
      ASSERT_EQ(TryLoad(image, again), "");
      EXPECT_EQ(image.FrameList().ItemCount(), measure.FrameList().ItemCount());
      EXPECT_EQ(image.ModelBytesInUse(), held);
      image.ResetContent();  // everything charged is given back
      EXPECT_EQ(image.ModelBytesInUse(), 0u);
    }
    {
      TGIFImage image;
      image.SetModelBudget(held - 1);
      auto again = c.gif.Stream();
      EXPECT_THROW(image.LoadFromStream(again), EOutOfMemory);
      EXPECT_EQ(again.Position(), 0);
      // The frame at which the budget ran out is not in the list. A file with one frame therefore
      // leaves none.
      EXPECT_LT(image.FrameList().ItemCount(), measure.FrameList().ItemCount());
      // After a failure, too, the reset must give back whatever the remaining parts were charged.
      image.ResetContent();
      EXPECT_EQ(image.ModelBytesInUse(), 0u);
    }
  }
}

// The frame is loaded full of ones, so zeros afterwards can only come from the new buffer. The
// count stays at 3 * 2 = 6 bytes instead of 12, which shows that the old buffer was given back.
TEST(GifFrames, AllocatedPixelsAreZeroAndReplaceTheOldBuffer) {
  TGIFImage image;
  auto stream = GifBuilder().Screen(4, 4).Image(3, 2, {1, 1, 1, 1, 1, 1}).Trailer().Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  TGIFSubImage& frame = image.FrameList().FrameAt(0);
  frame.AllocatePixels();
  EXPECT_EQ(PixelsOf(frame), std::vector<uint8_t>(6, 0));
  EXPECT_EQ(image.PixelBytesInUse(), 6u);
  frame.ClearFrame();
  EXPECT_EQ(frame.Pixels(), nullptr);
  EXPECT_EQ(frame.PixelCount(), 0);
  EXPECT_EQ(frame.ImageWidth(), 0);
  EXPECT_EQ(image.PixelBytesInUse(), 0u);
  EXPECT_EQ(image.Width(), 4);  // clearing a frame never changes the picture
}

}  // namespace
}  // namespace qv
