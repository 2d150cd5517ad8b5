/*
 * Checks the start of a GIF: the signature and where it may stand, the screen descriptor, and the
 * colour tables with the palettes made from them. Header tests load whole byte streams into a
 * TGIFImage and read its HeaderItem afterwards, also after a failed load, since the fields that
 * arrived remain. Colour map tests mostly skip the file and fill the picture's own global table
 * through FillTable. The table entries follow a fixed formula, so the expected colours can be
 * worked out from the index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/frames.h"
#include "gif/header.h"
#include "gif/picture.h"
#include "support/gif_builder.h"

namespace qv {
namespace {

using test::GifBuilder;
using test::GifEvents;
using test::TryLoad;

// Turns text into bytes without a terminator. A literal is cut at its first zero byte, because the
// string_view measures it as a C string.
std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A small complete GIF after the given prefix bytes.
GifBuilder PrefixedGif(std::string_view prefix) {
  GifBuilder b;
  b.Text(prefix).Header("GIF89a").ScreenDescriptor(33, 44).Trailer();
  return b;
}

// One input and the error text TryLoad should answer for it.
struct SignatureCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* message;  // "" when the load succeeds
};

TEST(GifHeader, SignatureVersionAndOffsetCases) {
  // The signature is accepted at offset 0 or 4 and nowhere else. Looking at offset 4 needs 4 + 6 =
  // 10 bytes, which is why 8 bytes without a signature end as premature data while 10 bytes are
  // judged and found invalid. Letter case and the three version bytes do not matter, and neither
  // frames nor a trailer are required.
  const SignatureCase cases[] = {
      {"upper case", GifBuilder().Header("GIF89a").ScreenDescriptor(1, 1).Bytes(), ""},
      {"lower case", GifBuilder().Header("gif87a").ScreenDescriptor(1, 1).Bytes(), ""},
      {"mixed case, any version", GifBuilder().Header("gIf\x01zz").ScreenDescriptor(1, 1).Bytes(),
       ""},
      {"four bytes in front", PrefixedGif("\x01\x02\x03\x04").Bytes(), ""},
      {"one byte in front", PrefixedGif("x").Bytes(), "Invalid GIF signature"},
      {"two bytes in front", PrefixedGif("xy").Bytes(), "Invalid GIF signature"},
      {"three bytes in front", PrefixedGif("xyz").Bytes(), "Invalid GIF signature"},
      {"five bytes in front", PrefixedGif("vwxyz").Bytes(), "Invalid GIF signature"},
      {"five bytes GIF89", Bytes("GIF89"), "Premature end of data"},
      {"eight bytes, no signature", Bytes("JFIF0123"), "Premature end of data"},
      {"ten bytes, no signature", Bytes("JFIF012345"), "Invalid GIF signature"},
      {"signature only", Bytes("GIF89a"), "Premature end of data"},
      {"descriptor cut short", GifBuilder().Header().Raw({0x10, 0x00, 0x20}).Bytes(),
       "Premature end of data"},
      {"header and descriptor only", GifBuilder().Header().ScreenDescriptor(5, 6).Bytes(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGIFImage image;
    TMemoryStream stream(std::vector<uint8_t>(c.bytes));
    EXPECT_EQ(TryLoad(image, stream), c.message);
  }
}

// With the prefix the width stands at bytes 10 and 11 and the height at 12 and 13, so 33 and 44
// show that the descriptor is read relative to the signature that was found.
TEST(GifHeader, FourBytePrefixReadsTheGifBehindIt) {
  TGIFImage image;
  auto stream = PrefixedGif("abcd").Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  EXPECT_EQ(image.Width(), 33);
  EXPECT_EQ(image.Height(), 44);
}

TEST(GifHeader, DescriptorFieldsAsStored) {
  TGIFImage image;
  auto stream = GifBuilder().Header().ScreenDescriptor(0xFFFF, 0, 0x05, 200, 49).Trailer().Stream();
  GifEvents events;
  events.Attach(image);
  ASSERT_EQ(TryLoad(image, stream), "");
  const TGIFHeader& header = image.HeaderItem();
  // The 16-bit width is unsigned: 0xFFFF is 65535, not -1.
  EXPECT_EQ(image.Width(), 65535);
  EXPECT_EQ(image.Height(), 0);
  // Bit 7 clear: no table, whatever the size field says, and the packed byte stays as read.
  EXPECT_EQ(header.PackedFields(), 0x05);
  // The size field of 0x05 alone would mean 2 << 5 = 64 colours.
  EXPECT_EQ(header.GlobalColorMap().ColorCount(), 0);
  // Index 200 is stored although there is no table to look it up in, and loading does not warn
  // about it.
  EXPECT_EQ(header.BackgroundColorIndex(), 200);
  EXPECT_EQ(header.PixelAspectRatio(), 49);
  EXPECT_TRUE(events.Warnings.empty());
}

// Width bytes 34 12 give 0x1234, low byte first. Of the height just the low byte 07 arrived, and
// the missing high byte counts as zero.
TEST(GifHeader, CutShortDescriptorKeepsTheBytesThatArrived) {
  TGIFImage image;
  auto stream = GifBuilder().Header().Raw({0x34, 0x12, 0x07}).Stream();
  EXPECT_EQ(TryLoad(image, stream), "Premature end of data");
  EXPECT_EQ(image.Width(), 0x1234);
  EXPECT_EQ(image.Height(), 7);
}

TEST(GifHeader, FullGlobalColorTableAndOneByteShort) {
  for (const int tableBytes : {768, 767}) {
    SCOPED_TRACE(tableBytes);
    GifBuilder b;
    b.Header().ScreenDescriptor(2, 2, 0x87).ColorTable(256);
    std::vector<uint8_t> bytes = b.Bytes();
    // The signature takes 6 bytes and the descriptor 7, so the table starts at byte 13. The file
    // is cut to 781 bytes for the full table of 3 * 256, or to 780 for one byte less.
    bytes.resize(13 + static_cast<size_t>(tableBytes));
    TMemoryStream stream(std::move(bytes));
    TGIFImage image;
    GifEvents events;
    events.Attach(image);
    // Taken before the load and read after it, so the load has to fill this same table object and
    // not replace it.
    const TGIFColorMap& table = image.HeaderItem().GlobalColorMap();
    if (tableBytes == 768) {
      // A GIF that ends right after its colour table: no frames, no warnings.
      EXPECT_EQ(TryLoad(image, stream), "");
      EXPECT_EQ(table.ColorCount(), 256);
      EXPECT_EQ(table.Entries()[255].Red, 255);
      EXPECT_EQ(table.Entries()[255].Green, 0);
      EXPECT_EQ(table.Entries()[255].Blue, 127);
      EXPECT_TRUE(image.Empty());
      EXPECT_EQ(image.Width(), 2);
      EXPECT_TRUE(events.Warnings.empty());
    } else {
      EXPECT_EQ(TryLoad(image, stream), "Premature end of data");
      // A table cut short counts as empty, although 255 of its entries arrived whole.
      EXPECT_EQ(table.ColorCount(), 0);
    }
  }
}

// A colour table of count entries, entry i = (i, 255 - i, i / 2).
void FillTable(TGIFColorMap& table, int count) {
  auto stream = GifBuilder().ColorTable(count).Stream();
  // The stream holds bare entries without a count, so the count given here must match the one they
  // were built with. It need not be a power of two.
  table.LoadFromStream(stream, count);
}

// The answer is the number of bits that can hold the highest index: 5 entries end at index 4,
// binary 100, hence 3 bits. One entry still takes 1 bit, and an empty table answers 0.
TEST(GifColorMap, IndexBits) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1},   {3, 2},   {4, 2},   {5, 3},
                                       {8, 3}, {9, 4}, {128, 7}, {129, 8}, {255, 8}, {256, 8}};
  TGIFImage image;
  TGIFColorMap& table = image.HeaderItem().GlobalColorMap();
  for (const auto& [count, bits] : cases) {
    SCOPED_TRACE(count);
    if (count == 0) {
      table.ClearColors();
    } else {
      FillTable(table, count);
    }
    EXPECT_EQ(table.IndexBits(), bits);
  }
}

TEST(GifColorMap, EnsureCapacityRoundsUpAndNeverShrinks) {
  // Up to 16 entries the capacity is 16. Above that it is the next multiple of 32, so 33 gives 64
  // and 200 gives 224. Requests beyond 256 stop at 256.
  const std::pair<int, int> cases[] = {{0, 16},    {3, 16},    {16, 16},   {17, 32},  {33, 64},
                                       {200, 224}, {225, 256}, {256, 256}, {300, 256}};
  TGIFImage image;
  TGIFColorMap& table = image.HeaderItem().GlobalColorMap();
  for (const auto& [n, capacity] : cases) {
    SCOPED_TRACE(n);
    // Clearing gives up the storage as well, so each case grows from nothing and not from the
    // capacity of the case before.
    table.ClearColors();
    EXPECT_EQ(table.Capacity(), 0);
    EXPECT_EQ(table.Entries(), nullptr);
    table.EnsureCapacity(n);
    EXPECT_EQ(table.Capacity(), capacity);
  }
  FillTable(table, 4);
  table.EnsureCapacity(100);
  EXPECT_EQ(table.Capacity(), 128);
  // On a cleared table 17 would give 32; here the larger capacity stays.
  table.EnsureCapacity(17);
  EXPECT_EQ(table.Capacity(), 128);
  // Growing keeps the entries already there.
  EXPECT_EQ(table.ColorCount(), 4);
  EXPECT_EQ(table.Entries()[3].Green, 252);
}

TEST(GifColorMap, ColorAtOutsideTheTableWarnsAndAnswersEntryZero) {
  TGIFImage image;
  GifEvents events;
  events.Attach(image);
  // Packed byte 0x81 announces a global table of 4 colours, and the background index 200 lies far
  // outside it.
  auto stream = GifBuilder().Header().ScreenDescriptor(1, 1, 0x81, 200).ColorTable(4).Stream();
  ASSERT_EQ(TryLoad(image, stream), "");
  TGIFHeader& header = image.HeaderItem();
  // Red is the low byte, then green, then blue. Entry 1 is (1, 254, 0), as 1 / 2 rounds down to 0.
  EXPECT_EQ(header.GlobalColorMap().ColorAt(1), 1u + 254u * 256u + 0u * 65536u);
  EXPECT_TRUE(events.Warnings.empty());
  // Index 200 falls back to entry 0, which is (0, 255, 0). The warning comes with this lookup, not
  // with the load.
  EXPECT_EQ(header.BackgroundColor(), 0u + 255u * 256u);
  EXPECT_EQ(events.WarningLines(),
            std::vector<std::string>{"TGIFGlobalColorMap: Invalid color index"});

  // An empty table has no entry 0 to fall back on, so the same lookup ends in an error.
  header.GlobalColorMap().ClearColors();
  try {
    header.GlobalColorMap().ColorAt(0);
    ADD_FAILURE() << "no error on an empty table";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Color table is empty");
  }
  EXPECT_EQ(events.Warnings.size(), 2u);  // the warning comes first
}

TEST(GifColorMap, MakePaletteHandle) {
  TGIFImage image;
  TGIFColorMap& table = image.HeaderItem().GlobalColorMap();
  const int live = LivePaletteCount();
  // An empty table answers handle 0 and creates no palette that would have to be freed.
  EXPECT_EQ(table.MakePaletteHandle(), 0u);
  EXPECT_EQ(LivePaletteCount(), live);

  FillTable(table, 3);
  const TPaletteHandle handle = table.MakePaletteHandle();
  const TLogPalette* palette = PaletteFromHandle(handle);
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->Version, 0x300);
  // The palette has exactly the 3 colours of the table, not rounded up to a power of two.
  ASSERT_EQ(palette->Entries.size(), 3u);
  EXPECT_EQ(palette->Entries[2].Red, 2);
  EXPECT_EQ(palette->Entries[2].Green, 253);
  EXPECT_EQ(palette->Entries[2].Blue, 1);
  EXPECT_EQ(palette->Entries[2].Flags, 4);
  FreePalette(handle);  // the caller owns it
  EXPECT_EQ(LivePaletteCount(), live);
}

TEST(GifHeader, PreparePackedFieldsFromTheTables) {
  TGIFImage fresh;
  // With no colours at all the index bits are 0 and the size code is 0 - 1 = -1. Cut to three bits
  // that is 7, in both the resolution and the size field: 0x77.
  EXPECT_EQ(fresh.HeaderItem().PackedFields(), 0x77);
  EXPECT_EQ(fresh.Width(), 0);
  EXPECT_TRUE(fresh.Empty());

  struct Case {
    int globalColors, localColors;
    uint8_t packed;
  };
  // The largest table, global or local, sets both fields, but just a global table sets bit 7. For
  // 4 and 16 colours the most index bits are 4, so the code is 3 and the byte is 0x80 + 0x30 +
  // 0x03 = 0xB3. With 2 local colours alone the code is 0 and no flag is set.
  const Case cases[] = {
      {4, 16, 0xB3},  // largest index bits 4: resolution and size 3, global flag
      {4, 0, 0x91},
      {0, 2, 0x00},
      {0, 0, 0x77},  // empty tables count as -1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.globalColors << "/" << c.localColors);
    GifBuilder b;
    b.Screen(4, 4, c.globalColors);
    if (c.localColors > 0) {
      // Finds the smallest size code whose table, 2 << code entries, holds the local colours: 16
      // gives code 3, and 2 gives code 0.
      int code = 0;
      while ((2 << code) < c.localColors) ++code;
      b.ImageDescriptor(0, 0, 1, 1, static_cast<uint8_t>(0x80 | code))
          .ColorTable(c.localColors)
          .ImageData(2, std::vector<uint8_t>{1});
    } else {
      b.Image(1, 1);
    }
    b.Trailer();
    TGIFImage image;
    auto stream = b.Stream();
    ASSERT_EQ(TryLoad(image, stream), "");
    // Loading leaves the packed byte as read, so it has to be worked out from the tables
    // explicitly.
    image.HeaderItem().PreparePackedFields();
    EXPECT_EQ(image.HeaderItem().PackedFields(), c.packed);
  }
}

}  // namespace
}  // namespace qv
