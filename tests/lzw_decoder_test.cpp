#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gif/lzw.h"
#include "support/lzw_encoder.h"
#include "support/lzw_harness.h"
#include "support/lzw_oracle.h"

namespace qv {
namespace {

constexpr const char* kUnderrun = "Decoder bit buffer under-run";
constexpr const char* kPremature = "Premature end of data";
constexpr const char* kCircular = "GIFException: Circular decoder table entry";

struct Decoders {
  const char* name;
  LzwDecodeFn decode;
};

class LzwDecoderTest : public ::testing::TestWithParam<Decoders> {
 protected:
  LzwRun Run(const LzwCase& c) const { return RunLzw(GetParam().decode, c); }
};

// Image data from codes written at the decoder's widths: the code size byte, the code bytes (plus
// extra data bytes) in one sub-block or in sub-blocks of the given length, the terminator unless
// left out, then the tail.
std::vector<uint8_t> Data(int codeSize, const std::vector<int>& codes,
                          std::vector<uint8_t> extra = {}, bool terminator = true,
                          std::vector<uint8_t> tail = {}, int blockLength = 255) {
  LzwCodeWriter writer(codeSize);
  for (int code : codes) writer.Put(code);
  std::vector<uint8_t> bytes = writer.Bytes();
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  std::vector<uint8_t> data{static_cast<uint8_t>(codeSize)};
  const auto blocks = PackSubBlocks(bytes, [&](int) { return blockLength; });
  data.insert(data.end(), blocks.begin(), blocks.end() - (terminator ? 0 : 1));
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

struct Expected {
  std::vector<uint8_t> pixels;
  int64_t position;
  std::vector<std::string> warnings;
  std::string error;
};

struct NamedCase {
  const char* name;
  LzwCase input;
  Expected expected;
};

constexpr uint8_t V = 7;  // the pre-fill value

std::vector<NamedCase> NamedCases() {
  const int C2 = 4, E2 = 5;  // clear and end codes at code size 2
  return {
      // Every pixel is written over the pre-fill, and nothing after the terminator is read.
      {"worked example 3 x 1",
       {{0x02, 0x02, 0x8C, 0x56, 0x00, 0x3B}, 3, 1, false, V},
       {{1, 2, 3}, 5, {}, ""}},
      {"worked example 2 x 2",
       {{0x02, 0x02, 0x84, 0x51, 0x00, 0x3B}, 2, 2, false, V},
       {{0, 0, 0, 0}, 5, {}, ""}},
      // The terminator arrives while the third code is due: the code is taken from the two
      // carried bytes and the stale byte after them, whose low bit (1, from the first code)
      // makes it 6 rather than 2. The final request then finds no bit left.
      {"terminator inside a code: stale bits complete it",
       {{0x02, 0x01, 0x91, 0x00, 0x3B}, 4, 1, false, V},
       {{1, 2, 1, 2}, 4, {kUnderrun}, ""}},
      // Data that ends after the first pixel, where a length byte is due: no warning.
      {"pre-fill kept after a cut-short stream",
       {Data(2, {C2, 3}, {}, false), 3, 2, false, V},
       {{3, V, V, V, V, V}, 3, {}, ""}},
      // The length byte promises 5 bytes, 2 are there: the codes in them still count.
      {"data ending in the middle of a sub-block",
       {{0x02, 0x05, 0x8C, 0x56}, 3, 2, false, V},
       {{1, 2, 3, V, V, V}, 4, {kPremature}, ""}},
      // Without an end code the final request takes leftover bits (the terminator stays), ...
      {"no end code, leftover bits",
       {Data(2, {C2, 1, 2, 3}, {0x00}, true, {0x3B}), 3, 1},
       {{1, 2, 3}, 5, {}, ""}},
      // ... or reads the terminator, ...
      {"no end code, terminator read by the final request",
       {Data(2, {C2, 1, 2, 3}, {}, true, {0x3B}), 3, 1},
       {{1, 2, 3}, 5, {}, ""}},
      // ... or, when the last code ended exactly at the end of the data, finds no bits left.
      {"no end code, last code ends with the data",
       {Data(2, {C2, 1, 2, 3, 1}, {}, true, {0x3B}), 4, 1},
       {{1, 2, 3, 1}, 5, {kUnderrun}, ""}},
      // The end code's low 8 bits are the first value; entry 258 extends the end code, which
      // reads as 0 0.
      {"clear followed by the end code",
       {Data(8, {256, 257, 5, 258, 257}, {}, true, {0x3B}), 5, 1},
       {{1, 5, 0, 0, 5}, 9, {}, ""}},
      {"two clears in a row",
       {Data(2, {C2, C2, 1, 2, 6, E2}, {}, true, {0x3B}), 4, 1},
       {{1, 2, 1, 2}, 6, {}, ""}},
      {"end code before the last pixel skips through the terminator",
       {Data(2, {C2, 1, E2}, {0x11, 0x22}, true, {0x3B}, 2), 3, 1, false, V},
       {{1, V, V}, 8, {}, ""}},
      // The last string runs past the frame: the final request pops a value and reads nothing.
      {"more pixels than the frame",
       {Data(2, {C2, 1, 6, E2}, {}, true, {0x3B}), 2, 1},
       {{1, 1}, 4, {}, ""}},
      {"0 x 0 frame: the final request reads the first sub-block",
       {{0x02, 0x02, 0x8C, 0x56, 0x00, 0x3B}, 0, 0},
       {{}, 4, {}, ""}},
      {"code size 0",
       {Data(0, {1, 0, 0, 3, 4, 2}), 6, 1, false, V},
       {{0, 0, 0, 0, 0, 0}, 5, {}, ""}},
      {"code size 1",
       {Data(1, {2, 1, 0, 4, 6, 3}), 7, 1, false, V},
       {{1, 0, 1, 0, 1, 0, 1}, 5, {}, ""}},
      // Entry 7 is defined with itself as prefix.
      {"self-referring entry",
       {Data(2, {C2, 0, 7, 0, 7}), 8, 1, false, V},
       {{0, 0, 0, 0, V, V, V, V}, 5, {}, kCircular}},
      // At code size 3, code 12 (beyond the entry being defined) becomes the prefix of entry
      // 11, and entry 12 gets 11 as its prefix: the expansion of 11 never ends. The last code ends
      // at the last data bit, so the terminator is read before it.
      {"cycle of two entries",
       {Data(3, {8, 0, 12, 11, 0, 11}), 10, 1, false, V},
       {{0, 0, 0, 0, 0, 0, 0, V, V, V}, 6, {}, kCircular}},
      {"code size 12 steps over the data",
       {{0x0C, 0x03, 0xAA, 0xBB, 0xCC, 0x01, 0xDD, 0x00, 0x3B}, 2, 2, false, V},
       {{V, V, V, V}, 8, {}, ""}},
      {"code size 255 steps over the data",
       {{0xFF, 0x02, 0xAA, 0xBB, 0x00, 0x3B}, 2, 1, false, V},
       {{V, V}, 5, {}, ""}},
      {"no code size byte", {{}, 2, 1, false, V}, {{V, V}, 0, {}, ""}},
      // The stream claims more bytes than it delivers: the sub-block read fails.
      {"stream delivering less than its size",
       {{0x02, 0x05, 0x8C, 0x56}, 3, 2, false, V, 10},
       {{V, V, V, V, V, V}, 4, {}, "GIFException: Premature end of data"}},
  };
}

TEST_P(LzwDecoderTest, NamedCases) {
  for (const NamedCase& c : NamedCases()) {
    const LzwRun run = Run(c.input);
    EXPECT_EQ(run.pixels, c.expected.pixels) << c.name;
    EXPECT_EQ(run.position, c.expected.position) << c.name;
    EXPECT_EQ(run.warnings, c.expected.warnings) << c.name;
    EXPECT_EQ(run.error, c.expected.error) << c.name;
  }
}

// Data row k (value k + 1) of an interlaced frame goes to the k-th row of the interlace order.
TEST_P(LzwDecoderTest, InterlacedRowsComeBackInOrder) {
  const struct {
    uint32_t height;
    std::vector<uint8_t> rowValues;
  } cases[] = {
      {8, {1, 5, 3, 6, 2, 7, 4, 8}}, {5, {1, 4, 3, 5, 2}}, {3, {1, 3, 2}}, {2, {1, 2}}, {1, {1}},
  };
  constexpr uint32_t kWidth = 3;
  for (const auto& c : cases) {
    std::vector<uint8_t> values;
    for (uint32_t k = 0; k < c.height; ++k) values.insert(values.end(), kWidth, uint8_t(k + 1));
    const auto data = EncodeImageData(4, values);
    const LzwRun run = Run({data, kWidth, c.height, true});
    std::vector<uint8_t> expected;
    for (uint8_t v : c.rowValues) expected.insert(expected.end(), kWidth, v);
    EXPECT_EQ(run.pixels, expected) << "height " << c.height;
    EXPECT_EQ(run.position, static_cast<int64_t>(data.size())) << "height " << c.height;
  }
}

// Literal codes only, with the widths worked out here: 9 bits up to entry 511, then 10, 11 and
// 12; the full table (4096 entries) keeps 12 bits and defines nothing.
TEST_P(LzwDecoderTest, FullTableStaysAtTwelveBits) {
  constexpr int kCodes = 6000;
  std::vector<uint8_t> bytes;
  uint64_t bit = 0;
  const auto put = [&](int code, int width) {
    for (int k = 0; k < width; ++k, ++bit) {
      if (bit % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<uint8_t>(((code >> k) & 1) << (bit % 8));
    }
  };
  put(256, 9);
  std::vector<uint8_t> values;
  for (int k = 0; k < kCodes; ++k) {
    const int nextFree = std::min(258 + std::max(k - 1, 0), 4096);
    const int width = nextFree >= 2048 ? 12 : nextFree >= 1024 ? 11 : nextFree >= 512 ? 10 : 9;
    values.push_back(static_cast<uint8_t>(k * 37 + k / 256));
    put(values.back(), width);
  }
  put(257, 12);
  std::vector<uint8_t> data{8};
  const auto blocks = PackSubBlocks(bytes, [](int) { return 255; });
  data.insert(data.end(), blocks.begin(), blocks.end());
  const LzwRun run = Run({data, kCodes, 1});
  EXPECT_EQ(run.pixels, values);
  EXPECT_EQ(run.position, static_cast<int64_t>(data.size()));
  EXPECT_TRUE(run.warnings.empty());
}

// Every code size, plain and interlaced, with clears, full tables kept, and odd sub-block
// lengths: the pixels come back as encoded and the data is consumed through the terminator.
TEST_P(LzwDecoderTest, EncodedImagesRoundTrip) {
  uint32_t seed = 7;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int codeSize = 0; codeSize <= 11; ++codeSize) {
    for (int variant = 0; variant < 4; ++variant) {
      const auto width = static_cast<uint32_t>(37 + variant * 50);
      const auto height = static_cast<uint32_t>(29 + variant * 20);
      const uint32_t values = std::min(256u, 1u << codeSize);
      std::vector<uint8_t> image(size_t{width} * height);
      for (size_t i = 0; i < image.size(); ++i) {
        const auto x = static_cast<uint32_t>(i % width), y = static_cast<uint32_t>(i / width);
        image[i] = static_cast<uint8_t>((variant % 2 ? (x / 7 + y / 5) : next()) % values);
      }
      LzwEncodeOptions options;
      options.clearWhenFull = variant != 1;
      options.clearEvery = variant == 3 ? 700 : 0;
      const bool interlaced = variant >= 2;
      std::vector<uint8_t> rows;  // the image in the order the data carries its rows
      for (uint32_t pass = 0, starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2}; pass < 4; ++pass) {
        for (uint32_t y = interlaced ? starts[pass] : (pass == 0 ? 0 : height); y < height;
             y += interlaced ? steps[pass] : 1) {
          rows.insert(rows.end(), image.begin() + y * width, image.begin() + (y + 1) * width);
        }
      }
      std::vector<uint8_t> data{static_cast<uint8_t>(codeSize)};
      const auto blocks = PackSubBlocks(EncodeLzwCodes(codeSize, rows, options), [&](int) {
        return variant == 0 ? 255 : int(2 + next() % 254);
      });
      data.insert(data.end(), blocks.begin(), blocks.end());
      const LzwRun run = Run({data, width, height, interlaced, 0xEE});
      ASSERT_EQ(run.pixels, image) << "code size " << codeSize << " variant " << variant;
      EXPECT_EQ(run.position, static_cast<int64_t>(data.size()));
      EXPECT_TRUE(run.warnings.empty());
      EXPECT_EQ(run.error, "");
    }
  }
}

// The sub-block refill is the same in both decoders, so the differential test cannot see a fault
// in it; these pin it down on their own.

// Sub-blocks of one byte: every code of up to 8 bits is complete after the one fill it causes,
// from the two carried bytes and the new one.
TEST_P(LzwDecoderTest, OneByteSubBlocks) {
  for (int codeSize = 1; codeSize <= 7; ++codeSize) {
    std::vector<uint8_t> image(90);
    for (size_t i = 0; i < image.size(); ++i) {
      image[i] = static_cast<uint8_t>((i * 7 + i / 5) % (1u << codeSize));
    }
    std::vector<uint8_t> data{static_cast<uint8_t>(codeSize)};
    const auto codes = EncodeLzwCodes(codeSize, image);
    const auto blocks = PackSubBlocks(codes, [](int) { return 1; });
    data.insert(data.end(), blocks.begin(), blocks.end());
    data.push_back(0x3B);
    const LzwRun run = Run({data, 90, 1, false, V});
    EXPECT_EQ(run.pixels, image) << "code size " << codeSize;
    EXPECT_EQ(run.position, static_cast<int64_t>(data.size()) - 1) << "code size " << codeSize;
    EXPECT_TRUE(run.warnings.empty()) << "code size " << codeSize;
  }
}

// Literal codes at every width from 3 to 12 bits (code size 2), shifted by 0 to 15 leading clear
// codes of 3 bits, cut into sub-blocks of 2, 3 and 5 bytes: every code comes back whole. With
// 2-byte sub-blocks a fill comes due (the code reaching the last bit of the buffer or beyond) at
// every bit offset a code of its width can start at when it does: 8 - width to 7, all of them
// from 8 bits up.
TEST_P(LzwDecoderTest, RefillAtEveryBitOffset) {
  constexpr int kCodes = 5000;
  for (const int blockLength : {2, 3, 5}) {
    std::set<std::pair<int, int>> due;  // (width, bit offset in its byte) of codes causing a fill
    const uint64_t blockBits = 8 * static_cast<uint64_t>(blockLength);
    for (int shift = 0; shift < 16; ++shift) {
      LzwCodeWriter writer(2);
      for (int k = 0; k <= shift; ++k) writer.Put(writer.ClearCode());
      std::vector<uint8_t> values;
      for (int k = 0; k < kCodes; ++k) {
        const uint64_t start = writer.BitCount();
        const auto end = start + static_cast<uint64_t>(writer.Width());
        // The buffer holds the data up to the end of the current sub-block.
        if (end / blockBits != start / blockBits || end % blockBits == 0) {
          due.insert({writer.Width(), static_cast<int>(start % 8)});
        }
        values.push_back(static_cast<uint8_t>((k * 3 + k / 7) % 4));
        writer.Put(values.back());
      }
      writer.Put(writer.EndCode());
      std::vector<uint8_t> data{2};
      const auto blocks = PackSubBlocks(writer.Bytes(), [&](int) { return blockLength; });
      data.insert(data.end(), blocks.begin(), blocks.end());
      const LzwRun run = Run({data, kCodes, 1, false, V});
      EXPECT_EQ(run.pixels, values) << "shift " << shift << ", blocks of " << blockLength;
      EXPECT_EQ(run.position, static_cast<int64_t>(data.size()));
      EXPECT_TRUE(run.warnings.empty());
    }
    if (blockLength != 2) continue;
    for (int width = 5; width <= 12; ++width) {
      for (int offset = std::max(0, 8 - width); offset < 8; ++offset) {
        EXPECT_TRUE(due.count({width, offset})) << "no fill at width " << width << " offset "
                                                << offset << ", blocks of " << blockLength;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothDecoders, LzwDecoderTest,
                         ::testing::Values(Decoders{"Production", DecodeLzw},
                                           Decoders{"Oracle", DecodeLzwOracle}),
                         [](const auto& test) { return std::string(test.param.name); });

// One-byte sub-blocks under 12-bit codes: every fill falls 4 bits further behind the data, so
// the bit position leaves the 258-byte buffer. Both decoders read 0 there and agree.
TEST(LzwDecoders, PositionDriftingPastTheBufferReadsZeros) {
  LzwCase c;
  c.data = {11};
  for (int i = 0; i < 700; ++i) c.data.insert(c.data.end(), {0x01, static_cast<uint8_t>(i * 29)});
  c.data.push_back(0x00);
  c.width = 1000;
  c.height = 1;
  const LzwRun expected = RunLzw(DecodeLzwOracle, c);
  const LzwRun actual = RunLzw(DecodeLzw, c);
  EXPECT_EQ(expected, actual) << DescribeDifference(expected, actual);
  EXPECT_EQ(actual.position, static_cast<int64_t>(c.data.size()));
  EXPECT_EQ(actual.error, "");
}

}  // namespace
}  // namespace qv
