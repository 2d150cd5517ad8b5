/*
 * Loads small hand-built GIF streams and checks what extension blocks leave behind: their fields,
 * the frame that holds them, the warnings raised and the error that ends a load. GifBuilder writes
 * the bytes, TryLoad gives back the error message or an empty string, and the fixture looks
 * extensions up by frame and position. Load tests that run several inputs build a new image for
 * each, so that no frame carries over. The last two tests load no image and call the registries
 * and an extension's own reader directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/extension_types.h"
#include "gif/extensions.h"
#include "gif/frames.h"
#include "gif/picture.h"
#include "support/gif_builder.h"

namespace qv {
namespace {

using test::GifBuilder;
using test::GifEvents;
using test::TryLoad;

class GifExtensions : public testing::Test {
 protected:
  // Attached before any load, so that warnings raised during the load are collected.
  void SetUp() override { events_.Attach(image_); }

  std::string Load(const GifBuilder& gif) {
    stream_ = gif.Stream();
    return TryLoad(image_, stream_);
  }
  // The extension bytes in front of a 2 x 1 image on a 4 x 4 screen, then the trailer.
  std::string LoadInFront(std::initializer_list<uint8_t> extensionBytes) {
    // The image behind the raw bytes is a probe: if the extension reader takes too many or too few
    // bytes, the image is misread or not found.
    return Load(GifBuilder().Screen(4, 4).Raw(extensionBytes).Image(2, 1, {1, 2}).Trailer());
  }
  int FrameCount() const { return image_.FrameList().ItemCount(); }
  TGIFSubImage& Frame(int index) const { return image_.FrameList().FrameAt(index); }
  template <typename Kind>
  Kind& Extension(int frame, int index) const {
    TGIFExtension& extension = Frame(frame).Extensions().ExtensionAt(index);
    // The pointer form of the cast gives null for a wrong kind, so the exception can name the
    // class that was found. gtest turns the exception into a failure of the running test.
    auto* kind = dynamic_cast<Kind*>(&extension);
    if (kind == nullptr) throw std::runtime_error(std::string("found ") + extension.ClassName());
    return *kind;
  }

  TGIFImage image_;
  GifEvents events_;
  TMemoryStream stream_;
};

TEST_F(GifExtensions, GraphicControlFields) {
  // The packed byte 05 is binary 101: bit 0 sets transparency, bit 1 (user input) is clear, and
  // the three bits from bit 2 hold disposal 1. The delay is stored low byte first, so 0A 00 is 10.
  ASSERT_EQ(LoadInFront({0x21, 0xF9, 0x04, 0x05, 0x0A, 0x00, 0x03, 0x00}), "");
  auto& gce = Extension<TGIFGraphicControlExtension>(0, 0);
  EXPECT_EQ(gce.Disposal(), 1);
  EXPECT_TRUE(gce.Transparent());
  EXPECT_FALSE(gce.UserInput());
  EXPECT_EQ(gce.Delay(), 10);
  EXPECT_EQ(gce.TransparentColorIndex(), 3);
  EXPECT_EQ(&gce.OwnerFrame(), &Frame(0));
  EXPECT_TRUE(Frame(0).IsTransparent());
  EXPECT_EQ(Frame(0).GraphicControl(), &gce);
  EXPECT_TRUE(events_.Warnings.empty());

  // Freeing it takes the frame's transparency and graphic control with it.
  Frame(0).Extensions().DeleteAt(0);
  EXPECT_FALSE(Frame(0).IsTransparent());
  EXPECT_EQ(Frame(0).GraphicControl(), nullptr);
}

TEST_F(GifExtensions, TwoGraphicControlsTheFirstIsTheFramesOwn) {
  ASSERT_EQ(LoadInFront({0x21, 0xF9, 0x04, 0x00, 0x01, 0x00, 0x09, 0x00,    //
                         0x21, 0xF9, 0x04, 0x01, 0x02, 0x00, 0x07, 0x00}),  //
            "");
  ASSERT_EQ(Frame(0).Extensions().ItemCount(), 2);
  auto& first = Extension<TGIFGraphicControlExtension>(0, 0);
  auto& second = Extension<TGIFGraphicControlExtension>(0, 1);
  EXPECT_EQ(first.Delay(), 1);
  EXPECT_EQ(second.Delay(), 2);
  // Only the second block has the transparency bit. GraphicControl() stays with the first block,
  // yet the frame is transparent through the second, so the two answers need not come from the
  // same extension.
  EXPECT_EQ(Frame(0).GraphicControl(), &first);
  EXPECT_TRUE(Frame(0).IsTransparent());
}

TEST_F(GifExtensions, GraphicControlAlwaysTakesSixBytes) {
  // Block Size 5 and a non-zero terminator are not looked at; the image after them still loads.
  ASSERT_EQ(LoadInFront({0x21, 0xF9, 0x05, 0x00, 0x00, 0x00, 0x00, 0x77}), "");
  // The size byte is kept as it was read, not corrected to 4.
  EXPECT_EQ(Extension<TGIFGraphicControlExtension>(0, 0).ControlBlock()[0], 5);
  EXPECT_EQ(Frame(0).ImageWidth(), 2);
  EXPECT_TRUE(events_.Warnings.empty());
}

TEST_F(GifExtensions, CutShortGraphicControlOnlyWarns) {
  // Three of the six bytes after the label are there: 04 01 0A. The rest of the control block
  // stays zero, and a frame is kept to hold the extension although no image follows.
  ASSERT_EQ(Load(GifBuilder().Screen(4, 4).Raw({0x21, 0xF9, 0x04, 0x01, 0x0A})), "");
  ASSERT_EQ(FrameCount(), 1);
  auto& gce = Extension<TGIFGraphicControlExtension>(0, 0);
  const std::array<uint8_t, 6> expected{0x04, 0x01, 0x0A, 0x00, 0x00, 0x00};
  EXPECT_EQ(gce.ControlBlock(), expected);
  // The stored packed byte 01 has the transparency bit set, but a cut read does not pass it on to
  // the frame.
  EXPECT_FALSE(Frame(0).IsTransparent());
  EXPECT_EQ(events_.WarningLines(),
            std::vector<std::string>{"TGIFGraphicControlExtension: Premature end of data"});
}

TEST_F(GifExtensions, GraphicControlSetters) {
  ASSERT_EQ(Load(GifBuilder().Screen(4, 4, 4).GraphicControl(0xE0, 0, 0).Image(1, 1).Trailer()),
            "");
  auto& gce = Extension<TGIFGraphicControlExtension>(0, 0);
  // The field is three bits wide, so 9 (binary 1001) is cut to 1. Shifted left by two it adds 04
  // to the packed byte E0, which gives E4.
  gce.SetDisposal(9);
  EXPECT_EQ(gce.Disposal(), 1);
  EXPECT_EQ(gce.ControlBlock()[1], 0xE4);  // reserved bits kept
  gce.SetTransparentColorIndex(3);
  EXPECT_EQ(gce.TransparentColorIndex(), 3);
  EXPECT_TRUE(events_.Warnings.empty());
  // With four colours the valid indexes are 0 to 3. An index outside them is replaced by 0 and
  // reported as a warning; the setter does not throw.
  gce.SetTransparentColorIndex(4);  // outside the four global colours
  EXPECT_EQ(gce.TransparentColorIndex(), 0);
  EXPECT_EQ(events_.WarningLines(),
            std::vector<std::string>{"TGIFGraphicControlExtension: Invalid color index"});
  // The loaded packed byte had transparency off, so this shows that the setter reaches the frame
  // as well as the block.
  gce.SetTransparent(true);
  EXPECT_TRUE(Frame(0).IsTransparent());
}

TEST_F(GifExtensions, CommentAndPlainTextLines) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> lines;
    const char* error;
  };
  // A zero byte ends the line's text but not the sub-block: from 61 62 00 63 64 the line is "ab",
  // and all five bytes must still be consumed. Each sub-block makes its own line, and a newline
  // inside it stays in the text. Plain text has a 12-byte header, announced by 0C, before its
  // sub-blocks.
  const Case cases[] = {
      {"terminator only", {0x21, 0xFE, 0x00}, {}, ""},
      {"zero byte inside", {0x21, 0xFE, 0x05, 0x61, 0x62, 0x00, 0x63, 0x64, 0x00}, {"ab"}, ""},
      {"one line per sub-block", {0x21, 0xFE, 0x01, 'a', 0x02, 'b', '\n', 0x00}, {"a", "b\n"}, ""},
      {"8-bit text as is", {0x21, 0xFE, 0x02, 0xE4, 0xFF, 0x00}, {"\xE4\xFF"}, ""},
      {"short sub-block", {0x21, 0xFE, 0x05, 'a', 'b'}, {}, "Premature end of data"},
      {"plain text",
       {0x21, 0x01, 0x0C, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 7, 8, 0x02, 'h', 'i', 0x00},
       {"hi"},
       ""},
      {"plain text block cut short",
       {0x21, 0x01, 0x0C, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 7},
       {},
       "Premature end of data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    GifBuilder gif;
    gif.Screen(4, 4).Raw(c.bytes);
    // An input that must run out of data gets no image behind it, since the image's bytes would be
    // taken for the missing ones.
    if (*c.error == '\0') gif.Image(2, 1, {1, 2}).Trailer();
    auto stream = gif.Stream();
    ASSERT_EQ(TryLoad(image, stream), c.error);
    if (*c.error != '\0') continue;
    // The following image is found: every byte of the block was consumed.
    TGIFSubImage& frame = image.FrameList().FrameAt(0);
    EXPECT_EQ(frame.ImageWidth(), 2);
    TGIFExtension& extension = frame.Extensions().ExtensionAt(0);
    // The two text kinds are told apart by a cast. In the other branch the reference cast throws
    // if the extension is not a comment either, so an unexpected kind fails the test.
    if (auto* text = dynamic_cast<TGIFTextExtension*>(&extension)) {
      EXPECT_EQ(text->TextBlock()[0], 0x0C);
      // The block keeps its size byte at index 0, so index 12 is the last of the twelve header
      // bytes.
      EXPECT_EQ(text->TextBlock()[12], 8);
      EXPECT_EQ(text->TextLines(), c.lines);
    } else {
      EXPECT_EQ(dynamic_cast<TGIFCommentExtension&>(extension).TextLines(), c.lines);
    }
  }
}

TEST_F(GifExtensions, SubBlockLinesEndQuietlyAtTheEndOfTheData) {
  // The data ends between sub-blocks, where the next length or the terminator would stand, and
  // that counts as a normal end. Ending inside a sub-block, as in the "short sub-block" case
  // above, fails the load.
  ASSERT_EQ(Load(GifBuilder().Screen(4, 4).Raw({0x21, 0xFE, 0x02, 'o', 'k'})), "");
  EXPECT_EQ(Extension<TGIFCommentExtension>(0, 0).TextLines(), std::vector<std::string>{"ok"});
  EXPECT_TRUE(events_.Warnings.empty());
}

TEST_F(GifExtensions, LoopExtension) {
  ASSERT_EQ(Load(GifBuilder().Screen(4, 4).LoopExtension(5).Image(2, 1).Trailer()), "");
  auto& loop = Extension<TGIFAppExtNSLoop>(0, 0);
  EXPECT_EQ(loop.LoopCount(), 5);
  EXPECT_EQ(loop.BufferingSize(), 0u);
  const std::string id(loop.Identification().begin(), loop.Identification().end());
  EXPECT_EQ(id, "NETSCAPE2.0");
  EXPECT_EQ(Frame(0).ImageWidth(), 2);
}

struct AppCase {
  const char* name;
  std::vector<uint8_t> bytes;  // after 21 FF
  const char* error;           // "" when the load succeeds
  const char* kind;
};

// Parts are string views so that zero bytes can be given with an explicit length; a bare literal
// would end at its first zero. A hex escape also swallows the hex digits after it, which is why
// some literals in the table are split after the size byte.
std::vector<uint8_t> Cat(std::initializer_list<std::string_view> parts) {
  std::vector<uint8_t> out;
  for (const auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(GifExtensions, ApplicationBlocksRefineReadAndFail) {
  // Identifiers are compared exactly, including case. An 11-byte identifier that is not registered
  // gives TGIFUnknownAppExtension, unless the first sub-block is itself a registered name. Loop
  // sub-blocks must hold their whole value: length 2 leaves one byte after the id where the count
  // needs two, and length 4 leaves three where the buffering size needs four.
  const AppCase cases[] = {
      {"loop sub-block too short",
       Cat({"\x0BNETSCAPE2.0", "\x02\x01\x05", std::string_view("\0", 1)}), "Invalid GIF data", ""},
      {"buffering sub-block too short",
       Cat({"\x0BNETSCAPE2.0", "\x04\x02\x01\x02\x03", std::string_view("\0", 1)}),
       "Invalid GIF data", ""},
      {"lower-case identifier",
       Cat({"\x0Bnetscape2.0", "\x03\x01\x05", std::string_view("\0\0", 2)}), "",
       "TGIFUnknownAppExtension"},
      {"block size 8", Cat({"\x08NETSCAPE", std::string_view("\0", 1)}),
       "Unsupported Application Extension block size", ""},
      {"block size 0", Cat({std::string_view("\0\0", 2)}),
       "Unsupported Application Extension block size", ""},
      {"block size 12 keeps the plain kind",
       Cat({"\x0CNETSCAPE2.0!", "\x02xy", std::string_view("\0", 1)}), "",
       "TGIFApplicationExtension"},
      {"block size 12, short sub-block", Cat({"\x0CNETSCAPE2.0!", "\x09xy"}),
       "Premature end of data", ""},
      {"first sub-block of 10 bytes",
       Cat({"\x0BNETSCAPE2.0",
            "\x0A"
            "0123456789",
            std::string_view("\0", 1)}),
       "", "TGIFUnknownAppExtension"},
      {"first sub-block names the loop",
       Cat({"\x0BUNKNOWN!1.0", "\x0BNETSCAPE2.0", std::string_view("\0", 1)}), "",
       "TGIFAppExtNSLoop"},
      {"end right after the identification", Cat({"\x0BNETSCAPE2.0"}), "Unknown extension type",
       ""},
      {"block size 10, end after it",
       Cat({"\x0A"
            "0123456789"}),
       "Unknown extension type", ""},
      {"block size 10 cut short",
       Cat({"\x0A"
            "01234"}),
       "Unknown extension type", ""},
      {"block size 11 cut short", Cat({"\x0BNETSC"}), "Premature end of data", ""},
      {"end right after the label", {}, "Unknown extension type", ""},
      {"unknown kind, short sub-block",
       Cat({"\x0BXXXXXXXX1.0",
            "\x05"
            "ab"}),
       "Premature end of data", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    GifBuilder gif;
    gif.Screen(4, 4).Raw({0x21, 0xFF}).Raw(c.bytes);
    if (*c.error == '\0') gif.Image(2, 1).Trailer();
    auto stream = gif.Stream();
    ASSERT_EQ(TryLoad(image, stream), c.error);
    if (*c.error != '\0') {
      // The frame begun for a failing extension is not kept, whereas a cut graphic control only
      // warns and leaves its frame in the list.
      EXPECT_EQ(image.FrameList().ItemCount(), 0);
      continue;
    }
    TGIFSubImage& frame = image.FrameList().FrameAt(0);
    EXPECT_EQ(frame.ImageWidth(), 2);
    // Comparing the class name demands the exact kind; a cast would accept a derived kind too.
    EXPECT_STREQ(frame.Extensions().ExtensionAt(0).ClassName(), c.kind);
  }
}

TEST_F(GifExtensions, LoopSubBlocksUseTheLowThreeBitsOfTheirId) {
  ASSERT_EQ(Load(GifBuilder()
                     .Screen(4, 4)
                     .Application("NETSCAPE2.0", {{0x03, 0xAA, 0xBB, 0xCC},   // id 3: skipped
                                                  {0x09, 0x07, 0x00},         // acts as 1
                                                  {0x0A, 1, 2, 3, 4, 0xEE}})  // acts as 2
                     .Image(2, 1)
                     .Trailer()),
            "");
  // The id is masked with 7: 09 becomes 1 and 0A becomes 2. The count 07 00 and the size 01 02 03
  // 04 are read low byte first, giving 7 and 0x04030201, and the surplus byte EE is skipped.
  auto& loop = Extension<TGIFAppExtNSLoop>(0, 0);
  EXPECT_EQ(loop.LoopCount(), 7);
  EXPECT_EQ(loop.BufferingSize(), 0x04030201u);
}

TEST_F(GifExtensions, LoopAtTheEndOfTheDataIsAccepted) {
  // The first tail lacks only the terminator, so its count 05 00 is read as 5. The second is a
  // length byte with nothing behind it, and the count stays 0. Neither raises a warning, although
  // an unknown application kind fails on a short sub-block.
  for (const auto& tail :
       {std::vector<uint8_t>{0x03, 0x01, 0x05, 0x00}, std::vector<uint8_t>{0x03}}) {
    TGIFImage image;
    GifEvents events;
    events.Attach(image);
    auto stream =
        GifBuilder().Screen(4, 4).Raw({0x21, 0xFF, 0x0B}).Text("NETSCAPE2.0").Raw(tail).Stream();
    ASSERT_EQ(TryLoad(image, stream), "");
    auto& loop =
        dynamic_cast<TGIFAppExtNSLoop&>(image.FrameList().FrameAt(0).Extensions().ExtensionAt(0));
    EXPECT_EQ(loop.LoopCount(), tail.size() > 1 ? 5 : 0);
    EXPECT_TRUE(events.Warnings.empty());
  }
}

TEST_F(GifExtensions, AnimextsReadsLikeNetscape) {
  ASSERT_EQ(Load(GifBuilder()
                     .Screen(4, 4)
                     .Application("ANIMEXTS1.0", {{0x01, 0x03, 0x00}})
                     .Image(1, 1)
                     .Trailer()),
            "");
  auto& loop = Extension<TGIFAppExtNSLoop>(0, 0);
  EXPECT_EQ(loop.LoopCount(), 3);
  // Both identifiers lead to the same class, so the stored identification is what still tells them
  // apart.
  EXPECT_EQ(std::string(loop.Identification().begin(), loop.Identification().end()), "ANIMEXTS1.0");
}

TEST_F(GifExtensions, BlockSizeTenEndsTheIdentificationWithAZero) {
  // Ten bytes, then a sub-block of eleven that names the loop kind.
  ASSERT_EQ(Load(GifBuilder()
                     .Screen(4, 4)
                     .Raw({0x21, 0xFF, 0x0A})
                     .Text("ABCDEFGHIJ")
                     .U8(0x0B)
                     .Text("NETSCAPE2.0")
                     .U8(0)
                     .Image(1, 1)
                     .Trailer()),
            "");
  auto& loop = Extension<TGIFAppExtNSLoop>(0, 0);
  // The identification keeps the block's own ten bytes, not the name in the sub-block that chose
  // the kind. The expected string needs the length 11, or its closing zero would be lost.
  EXPECT_EQ(std::string(loop.Identification().begin(), loop.Identification().end()),
            std::string("ABCDEFGHIJ\0", 11));
}

TEST_F(GifExtensions, UnregisteredIdentifierKeepsItsBlocksRaw) {
  // 255 is the largest size a sub-block's single length byte can announce, so index 254 is the
  // last byte. The blocks are kept apart, not joined.
  const std::vector<uint8_t> big(255, 0x5A);
  ASSERT_EQ(Load(GifBuilder()
                     .Screen(4, 4)
                     .Application("XMP DataXMP", {{1, 2}, big})
                     .Image(1, 1)
                     .Trailer()),
            "");
  auto& app = Extension<TGIFUnknownAppExtension>(0, 0);
  ASSERT_EQ(app.DataBlocks().size(), 2u);
  EXPECT_EQ(app.DataBlocks()[0]->ByteCount(), 2);
  EXPECT_EQ(app.DataBlocks()[0]->BlockData()[1], 2);
  EXPECT_EQ(app.DataBlocks()[1]->ByteCount(), 255);
  EXPECT_EQ(app.DataBlocks()[1]->BlockData()[254], 0x5A);
}

TEST_F(GifExtensions, UnknownLabelsFailTheLoad) {
  // Label 02 is not registered, and the lone 21 has no label at all; both end in the same message.
  for (const auto& bytes : {std::vector<uint8_t>{0x21, 0x02, 0x00}, std::vector<uint8_t>{0x21}}) {
    TGIFImage image;
    auto stream = GifBuilder().Screen(4, 4).Image(1, 1).Raw(bytes).Stream();
    EXPECT_EQ(TryLoad(image, stream), "Unknown extension type");
    // The image read before the bad block stays in the list even though the load fails.
    EXPECT_EQ(image.FrameList().ItemCount(), 1);
  }
}

TEST_F(GifExtensions, StrayZeroBetweenGraphicControlAndImage) {
  ASSERT_EQ(Load(GifBuilder()
                     .Screen(4, 4)
                     .GraphicControl(0x01, 0, 2)
                     .U8(0x00)
                     .Image(2, 1, {1, 1})
                     .Trailer()),
            "");
  // The zero stands where an introducer or an image should begin. It closes the extension list
  // with a warning, so the graphic control is left in a frame without pixels, and the image starts
  // a second frame that inherits neither the extension nor the transparency.
  ASSERT_EQ(FrameCount(), 2);
  EXPECT_EQ(Frame(0).Extensions().ItemCount(), 1);
  EXPECT_EQ(Frame(0).Pixels(), nullptr);
  EXPECT_TRUE(Frame(0).IsTransparent());
  EXPECT_EQ(Frame(1).Extensions().ItemCount(), 0);
  EXPECT_FALSE(Frame(1).IsTransparent());
  EXPECT_EQ(Frame(1).ImageWidth(), 2);
  EXPECT_EQ(events_.WarningLines(),
            std::vector<std::string>{"TGIFExtensionList: Invalid extension introducer"});
}

TEST_F(GifExtensions, ExtensionsBelongToTheImageAfterThem) {
  ASSERT_EQ(Load(GifBuilder()
                     .Screen(4, 4)
                     .Comment({"a"})
                     .Comment({"b"})
                     .Image(1, 1)
                     .Comment({"c"})
                     .Image(1, 1)
                     .Comment({"d"})
                     .Trailer()),
            "");
  ASSERT_EQ(FrameCount(), 3);
  const auto lineOf = [&](int frame, int index) {
    // at() throws when a comment has no line, so a missing line fails the test instead of reading
    // past the end.
    return Extension<TGIFCommentExtension>(frame, index).TextLines().at(0);
  };
  EXPECT_EQ(Frame(0).Extensions().ItemCount(), 2);
  EXPECT_EQ(lineOf(0, 0), "a");
  EXPECT_EQ(lineOf(0, 1), "b");
  EXPECT_EQ(lineOf(1, 0), "c");
  EXPECT_EQ(lineOf(2, 0), "d");  // before the trailer: a frame of its own, without image
  EXPECT_EQ(Frame(2).ImageWidth(), 0);
  EXPECT_TRUE(events_.Warnings.empty());
}

TEST_F(GifExtensions, TransparentIndexPreFillsWhatTheDataDoesNotReach) {
  for (const uint8_t packed : {uint8_t{0x01}, uint8_t{0x00}}) {
    SCOPED_TRACE(int{packed});
    TGIFImage image;
    // The data holds one pixel; the other seven keep the pre-fill.
    auto stream = GifBuilder()
                      .Screen(4, 2)
                      .GraphicControl(packed, 0, 7)
                      .ImageDescriptor(0, 0, 4, 2)
                      .ImageData(3, std::vector<uint8_t>{5})
                      .Trailer()
                      .Stream();
    // Holding one pixel where 4 x 2 = 8 are due is no load error.
    ASSERT_EQ(TryLoad(image, stream), "");
    const TGIFSubImage& frame = image.FrameList().FrameAt(0);
    // Index 7 is written in both runs, but it counts only when the transparency bit is set;
    // without the bit the fill is 0.
    const uint8_t fill = packed ? 7 : 0;
    const std::vector<uint8_t> expected{5, fill, fill, fill, fill, fill, fill, fill};
    EXPECT_EQ(std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + 8), expected);
  }
}

TEST(GifExtensionRegistry, FourLabelsAndIdentificationLeavesTheStreamOnTheLabel) {
  const auto& entries = ExtensionRegistry().Entries();
  // The checks below also fix the order of the entries, so adding a label or moving one means
  // changing them.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].LabelByte, 0x01);
  EXPECT_EQ(entries[1].LabelByte, 0xF9);
  EXPECT_EQ(entries[2].LabelByte, 0xFE);
  EXPECT_EQ(entries[3].LabelByte, 0xFF);
  EXPECT_EQ(ExtensionRegistry().ClassForLabel(0x02), nullptr);

  GifBuilder b;
  // The stream starts on the label FF, not on the introducer 21: identification expects the
  // introducer to be consumed already.
  b.U8(0xFF).U8(0x0B).Text("NETSCAPE2.0").Raw({0x03, 0x01, 0x00, 0x00, 0x00});
  auto stream = b.Stream();
  EXPECT_EQ(TGIFExtension::IdentifyExtension(stream), &TGIFAppExtNSLoop::Class);
  // Identification has to read past the label and the name to choose the class, then goes back, so
  // that the chosen class can read the block from its label.
  EXPECT_EQ(stream.Position(), 0);

  // Nothing taken from the old registries is read after this call; what follows asks for them
  // afresh.
  FreeExtensionRegistries();  // built again on the next use
  // The position is set again because a failed check above does not stop the test, and the second
  // identification must start on the label either way.
  stream.SetPosition(0);
  EXPECT_EQ(TGIFExtension::IdentifyExtension(stream), &TGIFAppExtNSLoop::Class);
  EXPECT_EQ(AppExtensionRegistry().Entries().size(), 2u);
}

TEST(GifExtensionRead, IntroducerAndLabelAreCheckedForDirectCallers) {
  TGIFImage image;
  TGIFSubImage frame(image);
  // A lone introducer runs out before the label, 2C is not an introducer, and F9 is the graphic
  // control's label given to a comment. The last can happen here because the object is made before
  // its label is read, while a load picks the class from the label.
  const std::pair<std::vector<uint8_t>, const char*> cases[] = {
      {{0x21}, "Premature end of data"},
      {{0x2C, 0xFE}, "Invalid extension introducer"},
      {{0x21, 0xF9}, "Internal error: Extension Instance does not match Extension Label"},
  };
  for (const auto& [bytes, message] : cases) {
    TGIFCommentExtension comment(frame);
    TMemoryStream stream{std::vector<uint8_t>(bytes)};
    try {
      comment.LoadFromStream(stream);
      // Reached only when nothing was thrown. It records the failure and lets the remaining cases
      // run; an exception of an unrelated type is not caught here and ends the test.
      ADD_FAILURE() << "no error for " << message;
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace qv
