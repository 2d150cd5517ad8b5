#include "support/hostile_gifs.h"

#include <algorithm>

#include "support/gif_builder.h"
#include "support/lzw_encoder.h"

namespace qv::test {

namespace {

using Bytes = std::vector<uint8_t>;

// Image data that expands as far as LZW allows: 0, then codes that each name the entry being
// defined (every string one value longer than the last) until the table is full, then `repeats`
// codes of the longest string (4095 values each) at 12 bits.
void ExplodingImageData(GifBuilder& b, unsigned repeats) {
  LzwCodeWriter w(2);
  w.Put(w.ClearCode());
  w.Put(0);
  while (w.NextFree() < 4096) w.Put(w.NextFree());
  for (unsigned i = 0; i < repeats; ++i) w.Put(4095);
  w.Put(w.EndCode());
  b.U8(2).DataAsSubBlocks(w.Bytes());
}

// count frames of the given size, each with empty image data, behind a transparent graphic
// control extension when asked.
Bytes EmptyFrames(uint16_t screen, uint16_t width, uint16_t height, int count, bool transparent) {
  GifBuilder b = TwoColorScreen(screen, screen);
  for (int i = 0; i < count; ++i) {
    if (transparent) b.GraphicControl(0x01, 0, 1);
    b.ImageDescriptor(0, 0, width, height);
    b.EmptyImageData();
  }
  return b.Trailer().Bytes();
}

// One frame filling the screen, with exploding image data.
Bytes Exploding(uint16_t size, unsigned repeats, uint8_t packed = 0) {
  GifBuilder b = TwoColorScreen(size, size);
  b.ImageDescriptor(0, 0, size, size, packed);
  ExplodingImageData(b, repeats);
  return b.Trailer().Bytes();
}

Bytes ThousandsOfBigFrames() {
  GifBuilder b = TwoColorScreen(8000, 8000);
  for (int i = 0; i < 3000; ++i) {
    b.GraphicControl(0x01, 0, 1).ImageDescriptor(0, 0, 8000, 8000);
    ExplodingImageData(b, 0);
  }
  return b.Trailer().Bytes();
}

// A 1x1 screen and frame behind `count` copies of the block.
Bytes RepeatedBlock(const Bytes& block, size_t count) {
  GifBuilder b = TwoColorScreen(1, 1);
  for (size_t i = 0; i < count; ++i) b.Raw(block);
  b.ImageDescriptor(0, 0, 1, 1);
  b.EmptyImageData();
  return b.Trailer().Bytes();
}

Bytes ManyTinyFrames() {
  GifBuilder b = TwoColorScreen(1, 1);
  for (int i = 0; i < 200000; ++i) {
    b.ImageDescriptor(0, 0, 1, 1);
    b.EmptyImageData();
  }
  return b.Trailer().Bytes();
}

// One comment extension of `count` one-byte sub-blocks, and no image.
Bytes OneByteSubBlocks(size_t count) {
  GifBuilder b = TwoColorScreen(1, 1);
  b.Raw({0x21, 0xFE});
  for (size_t i = 0; i < count; ++i) b.Raw({0x01, 'x'});
  return b.U8(0).Trailer().Bytes();
}

// An application extension of `count` copies of the sub-block, and no image.
Bytes ApplicationBlocks(const char* identification, const Bytes& block, size_t count) {
  GifBuilder b = TwoColorScreen(1, 1);
  b.Application(identification, std::vector<Bytes>(count, block));
  return b.Trailer().Bytes();
}

Bytes ZeroFillers() {
  GifBuilder b = TwoColorScreen(1, 1);
  b.PadTo(b.Size() + 4'000'000, 0x00);
  b.ImageDescriptor(0, 0, 1, 1);
  b.EmptyImageData();
  return b.Trailer().Bytes();
}

constexpr uint64_t kHuge = uint64_t{65535} * 65535;

const HostileGif kGifs[] = {
    {"huge_frames_zero_fill", HostileUse::Test, true,
     [] { return EmptyFrames(65535, 65535, 65535, 8, false); }, 8, kHuge, ""},
    {"huge_frames_transparent", HostileUse::Test, true,
     [] { return EmptyFrames(65535, 65535, 65535, 8, true); }, 8, kHuge, ""},
    // Frames of width or height 0 take the logical screen size, here the largest there is.
    {"zero_size_on_huge_screen", HostileUse::Test, true,
     [] { return EmptyFrames(65535, 0, 7, 8, true); }, 8, kHuge, ""},
    // Four frames of just under 2 GiB each: the first fits the budget, the second does not.
    {"budget_sized_transparent", HostileUse::Measure, false,
     [] { return EmptyFrames(46340, 46340, 46340, 4, true); }, 4, uint64_t{46340} * 46340, nullptr},
    // A frame of a gigabyte, filled almost whole by 380 KB of data (its end code comes just
    // before the last pixels).
    {"exploding_1gb", HostileUse::Test, false, [] { return Exploding(32768, 250000); }, 1,
     uint64_t{32768} * 32768, " width=\"32768\" height=\"32768\""},
    {"exploding_2gb", HostileUse::Measure, false, [] { return Exploding(46000, 515000); }, 1,
     uint64_t{46000} * 46000, nullptr},
    {"exploding_interlaced", HostileUse::Measure, false,
     [] { return Exploding(32768, 250000, 0x40); }, 1, uint64_t{32768} * 32768, nullptr},
    {"thousands_of_frames", HostileUse::Test, false,
     [] { return EmptyFrames(300, 300, 300, 5000, true); }, 5000, 300 * 300,
     " width=\"300\" height=\"300\""},
    {"thousands_of_big_frames", HostileUse::Test, false, ThousandsOfBigFrames, 3000, 8000 * 8000,
     ""},
    {"many_tiny_frames", HostileUse::Measure, false, ManyTinyFrames, 200000, 1, nullptr},
    {"many_extensions", HostileUse::Measure, false,
     [] {
       GifBuilder comment;
       comment.Comment({std::string(255, 'x')});
       return RepeatedBlock(comment.Bytes(), 20000);
     },
     1, 1, nullptr},
    {"many_sub_blocks", HostileUse::Measure, false, [] { return OneByteSubBlocks(2'000'000); }, 1,
     1, nullptr},
    {"many_app_blocks", HostileUse::Measure, false,
     [] { return ApplicationBlocks("XXXXXXXXXXX", {0x01}, 1'000'000); }, 1, 1, nullptr},
    {"many_loop_blocks", HostileUse::Measure, false,
     [] {
       return ApplicationBlocks("NETSCAPE2.0", {0x01, 0x01, 0x00}, 700'000);
     },
     1, 1, nullptr},
    {"zero_fillers", HostileUse::Measure, false, ZeroFillers, 1, 1, nullptr},
    // 40 MB: one comment of 20 million one-byte sub-blocks.
    {"comment_of_20m_sub_blocks", HostileUse::Large, false,
     [] { return OneByteSubBlocks(20'000'000); }, 1, 1, nullptr},
    // 250 MB: 50 million comment extensions of one byte each.
    {"50m_tiny_comments", HostileUse::Large, false,
     [] {
       return RepeatedBlock({0x21, 0xFE, 0x01, 'x', 0x00}, 50'000'000);
     },
     1, 1, nullptr},
};

}  // namespace

std::span<const HostileGif> HostileGifs() {
  return kGifs;
}

const HostileGif* FindHostileGif(const std::string& name) {
  for (const HostileGif& gif : kGifs) {
    if (name == gif.name) return &gif;
  }
  return nullptr;
}

uint64_t PixelBytesWithinBudget(const HostileGif& gif, uint64_t budget) {
  if (gif.frameBytes == 0) return 0;
  const uint64_t fitting = std::min<uint64_t>(gif.frames, budget / gif.frameBytes);
  return fitting * gif.frameBytes;
}

}  // namespace qv::test
