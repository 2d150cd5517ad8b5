/*
 * Builds pseudo-random GIF image data, sound and damaged, decodes each case with DecodeLzwOracle
 * and DecodeLzw, and requires equal runs. A case starts as code bytes, either encoded from pixel
 * values or drawn at random, which are damaged, cut into sub-blocks, damaged again at the block
 * level and followed by a random tail. The random draws share one engine, so the order of calls
 * shapes the corpus. Counters at the end check that defective input was really reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gif/lzw.h"
#include "support/lzw_encoder.h"
#include "support/lzw_harness.h"
#include "support/lzw_oracle.h"

namespace qv {
namespace {

// Random image data, valid or damaged, with the frame it is decoded into.
class CorpusGenerator {
 public:
  // The same seed gives the same series of cases. The standard fixes the output of mt19937 but not
  // that of the distributions, so a seed and case number from a failure repeat only with the same
  // standard library.
  explicit CorpusGenerator(uint32_t seed) : rng_(seed) {}

  LzwCase Make() {
    LzwCase c;
    const int codeSize = Chance(0.03) ? Uniform(12, 255) : Uniform(0, 11);
    if (Chance(0.1)) {
      c.width = static_cast<uint32_t>(Uniform(60, 130));
      c.height = static_cast<uint32_t>(Uniform(60, 110));
    } else {
      c.width = static_cast<uint32_t>(Uniform(0, 24));
      c.height = static_cast<uint32_t>(Uniform(0, 24));
    }
    c.interlaced = Chance(0.3);
    c.prefill = static_cast<uint8_t>(Uniform(0, 255));
    if (Chance(0.04)) c.extraSize = Uniform(1, 300);
    if (Chance(0.5)) c.slack = kLzwSlack;

    std::vector<uint8_t> codes;
    // Sizes from 12 up always take random codes, written as if for size 11, while the size byte
    // pushed below keeps the drawn value. That compares how both decoders treat a size they do not
    // decode.
    if (codeSize >= 12 || Chance(0.15)) {
      codes = RandomCodes(std::min(codeSize, 11));
    } else {
      size_t count = size_t{c.width} * c.height;
      // Both changes can hit the same case. A lower count leaves the frame short of pixels, a
      // higher one gives the decoder more than it can place.
      if (Chance(0.1)) count = static_cast<size_t>(Uniform(0, static_cast<int>(count)));
      if (Chance(0.1)) count += static_cast<size_t>(Uniform(1, 300));
      LzwEncodeOptions options;
      options.leadingClear = !Chance(0.2);
      options.clearEvery = Chance(0.2) ? Uniform(1, 600) : 0;
      options.clearWhenFull = !Chance(0.4);
      options.endCode = !Chance(0.15);
      codes = EncodeLzwCodes(codeSize, Values(codeSize, count), options);
    }
    Damage(codes);

    c.data.push_back(static_cast<uint8_t>(codeSize));
    std::vector<size_t> lengthAt;  // where the length bytes are
    const int style = Uniform(0, 19);
    // Of 20 styles, 12 use full blocks, 5 use 2 to 255 bytes, 2 also allow one byte, and the last
    // uses one-byte blocks throughout.
    const auto packed = PackSubBlocks(codes, [&](int) {
      if (style < 12) return 255;
      if (style < 17) return Uniform(2, 255);
      if (style < 19) return Uniform(1, 255);
      return 1;
    });
    // Hops from length byte to length byte, so it must run while the lengths are still intact. The
    // added 1 allows for the code size byte in front: packed 02 8C 56 00 gives positions 1 and 4,
    // the second being the terminator.
    for (size_t at = 0; at < packed.size(); at += size_t{packed[at]} + 1)
      lengthAt.push_back(at + 1);
    c.data.insert(c.data.end(), packed.begin(), packed.end());
    // Has to come before the tail is added, because dropping the terminator is done by removing
    // the last byte.
    DamageBlocks(c.data, lengthAt);
    // What follows the image data, so that over- and under-reading shows in the position.
    const int tail = Uniform(0, 3);
    if (tail == 1) c.data.push_back(0x3B);
    if (tail == 2) c.data.insert(c.data.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00});
    if (tail == 3) {
      for (int i = Uniform(1, 40); i > 0; --i)
        c.data.push_back(static_cast<uint8_t>(Uniform(0, 255)));
    }
    return c;
  }

 private:
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  std::vector<uint8_t> Values(int codeSize, size_t count) {
    // Pixels are bytes, so code sizes 9 to 11 still use only 256 values.
    const int values = std::min(256, 1 << codeSize);
    std::vector<uint8_t> out(count);
    const int style = Uniform(0, 3);
    int v = Uniform(0, values - 1);
    for (size_t i = 0; i < count; ++i) {
      if (style == 0) v = Uniform(0, values - 1);                               // noise
      if (style == 1 && Chance(0.15)) v = Uniform(0, values - 1);               // runs
      // Adding the value count keeps the left side of % from going negative: with 4 values, 0 - 1
      // + 4 gives 3, so the shade wraps round.
      if (style == 2) v = (v + Uniform(-1, 1) + values) % values;               // a wandering shade
      if (style == 3 && Chance(0.02)) v = Uniform(0, std::min(values, 3) - 1);  // few colours
      out[i] = static_cast<uint8_t>(v);
    }
    return out;
  }

  // Codes drawn at random at the width the decoder reads them with: undefined entries, codes
  // beyond the one being defined, cycles, stray clear and end codes.
  std::vector<uint8_t> RandomCodes(int codeSize) {
    LzwCodeWriter writer(codeSize);
    const int count = Uniform(0, 400);
    for (int i = 0; i < count; ++i) {
      int code;
      const int kind = Uniform(0, 9);
      if (kind < 4) {
        code = Uniform(0, writer.ClearCode() - 1);
      } else if (kind < 7) {
        // The upper end is the entry being defined, the one code a decoder must handle before its
        // entry exists. The max keeps the range valid when the table holds nothing beyond the two
        // special codes.
        code = Uniform(writer.ClearCode() + 2, std::max(writer.ClearCode() + 2, writer.NextFree()));
      } else if (kind == 7) {
        code = Uniform(0, (1 << writer.Width()) - 1);
      } else if (kind == 8) {
        code = writer.ClearCode();
      } else {
        code = Chance(0.3) ? writer.EndCode() : writer.NextFree() + Uniform(0, 3);
      }
      // Keeps the code within the current width, since the entries drawn past the next free one
      // may not fit: 9 at width 3 becomes 1.
      writer.Put(code & ((1 << writer.Width()) - 1));
    }
    return writer.Bytes();
  }

  // Changes the code bytes before they are packed, so the sub-block lengths still match. Empty
  // input returns first, because the index range 0 to size - 1 would be invalid. About 40 percent
  // of the rest are cut short, get one to four bit flips, or have one byte replaced; a draw may
  // also leave the bytes as they were.
  void Damage(std::vector<uint8_t>& codes) {
    if (codes.empty() || Chance(0.6)) return;
    const int kind = Uniform(0, 2);
    if (kind == 0) {
      codes.resize(static_cast<size_t>(Uniform(0, static_cast<int>(codes.size()))));
    } else if (kind == 1) {
      for (int i = Uniform(1, 4); i > 0; --i) {
        codes[static_cast<size_t>(Uniform(0, static_cast<int>(codes.size()) - 1))] ^=
            static_cast<uint8_t>(1 << Uniform(0, 7));
      }
    } else {
      codes[static_cast<size_t>(Uniform(0, static_cast<int>(codes.size()) - 1))] =
          static_cast<uint8_t>(Uniform(0, 255));
    }
  }

  // Works on the size byte plus the sub-blocks, with lengthAt holding positions in that same data.
  // About 45 percent of cases are changed.
  void DamageBlocks(std::vector<uint8_t>& data, const std::vector<size_t>& lengthAt) {
    if (Chance(0.55)) return;
    const auto pick = [&] {
      return lengthAt[static_cast<size_t>(Uniform(0, static_cast<int>(lengthAt.size()) - 1))];
    };
    switch (Uniform(0, 4)) {
      case 0:  // cut short anywhere
        // The new length may be 0, which removes even the code size byte; the failure message in
        // the test allows for empty data for that reason.
        data.resize(static_cast<size_t>(Uniform(0, static_cast<int>(data.size()))));
        break;
      case 1:  // a wrong length byte
        // The pick may be the terminator, which then turns into a length that claims the tail as
        // image data.
        data[pick()] = static_cast<uint8_t>(Uniform(0, 255));
        break;
      case 2:  // no terminator
        data.pop_back();
        break;
      case 3: {  // a zero-length sub-block in the middle
        const size_t at = pick();
        // The zero lands where a length byte is due, so it reads as the terminator and the real
        // sub-blocks after it are left over.
        data.insert(data.begin() + static_cast<ptrdiff_t>(at), 0);
        break;
      }
      default:  // no terminator and a length byte claiming more than is there
        data.pop_back();
        data[lengthAt.back() > 1 && lengthAt.size() > 1 ? lengthAt[lengthAt.size() - 2] : 1] = 255;
        break;
    }
  }

  std::mt19937 rng_;
};

TEST(LzwDifferential, ProductionDecoderMatchesTheOracleOnAGeneratedCorpus) {
  int errors = 0, underruns = 0, prematures = 0, leftovers = 0;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    CorpusGenerator generator(seed);
    for (int i = 0; i < 1500; ++i) {
      const LzwCase c = generator.Make();
      const LzwRun expected = RunLzw(DecodeLzwOracle, c);
      const LzwRun actual = RunLzw(DecodeLzw, c);
      // Stops the test at the first mismatch, naming the seed and case. Past this line both runs
      // are equal, so counting from the oracle's run alone is enough.
      ASSERT_EQ(expected, actual) << "seed " << seed << " case " << i << " (" << c.width << " x "
                                  << c.height << (c.interlaced ? " interlaced" : "")
                                  << ", code size " << int{c.data.empty() ? 0 : c.data[0]} << ", "
                                  << c.data.size() << " bytes)\n"
                                  << DescribeDifference(expected, actual);
      errors += !expected.error.empty();
      // The comparison binds tighter than the addition, so a case counts once however many such
      // warnings it has.
      underruns += std::count(expected.warnings.begin(), expected.warnings.end(),
                              "Decoder bit buffer under-run") > 0;
      prematures += std::count(expected.warnings.begin(), expected.warnings.end(),
                               "Premature end of data") > 0;
      // Needs at least two unread bytes: with 10 bytes, position 8 counts and position 9 does not.
      // A single byte after the image data is therefore not taken for a leftover.
      leftovers += expected.position + 1 < static_cast<int64_t>(c.data.size());
    }
  }
  // The corpus must reach the defective paths, not only clean data.
  EXPECT_GT(errors, 0);
  EXPECT_GT(underruns, 0);
  EXPECT_GT(prematures, 0);
  EXPECT_GT(leftovers, 0);
  std::printf("corpus: %d errors, %d under-runs, %d premature ends, %d left data\n", errors,
              underruns, prematures, leftovers);
}

}  // namespace
}  // namespace qv
