// Bitmaps whose declared pixel array no reader could hold fail like a reader out of memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "picture/bitmap.h"
#include "picture/budgets.h"
#include "picture/errors.h"
#include "support/pictures.h"

namespace qv {
namespace {

static_assert(kPixelBudget == uint64_t{2} << 30, "the cases below are made for a 2 GiB budget");

// A bitmap header with the bit depth set; MakeBmp writes 24.
std::vector<uint8_t> Bmp(int width, int height, uint16_t bits, uint32_t header = 40) {
  std::vector<uint8_t> b = test::MakeBmp(width, height, header);
  test::PutLE16(b, header == 12 ? 24 : 28, bits);
  return b;
}

TEST(BitmapBudget, ThePixelArrayMustFitTheBudget) {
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

}  // namespace
}  // namespace qv
