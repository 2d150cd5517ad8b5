/*
 * Pins down MulDiv, which multiplies, divides and rounds to an int, first for ordinary results and
 * then for those it cannot give.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/muldiv.h"

namespace qv {
namespace {

// For example 505 * 100 / 1000 is 50.5 and gives 51, and the negative twin gives -51.
TEST(MulDiv, RoundsHalvesAwayFromZero) {
  const struct {
    int64_t a, b;
    int64_t c;
    int expected;
  } cases[] = {
      {1, 1, 2, 1},
      {3, 1, 2, 2},
      {-1, 1, 2, -1},
      {-3, 1, 2, -2},
      {1, -1, 2, -1},
      {5, 1, 3, 2},
      {4, 1, 3, 1},
      {-5, 1, 3, -2},
      {1, 1, -2, -1},
      {-1, -1, 2, 1},
      {0, 7, 3, 0},
      {2540, 96, 2540, 96},
      {1000, 2540, 96, 26458},
      {26458, 96, 2540, 1000},
      {7, 2540, 1440, 12},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {INT_MIN, 1, 1, INT_MIN},
      {505, 100, 1000, 51},
      {-505, 100, 1000, -51},
      {int64_t{5} << 40, 100, int64_t{10} << 40, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

// -1 is also a proper result, as for -1 * 1 / 2 above, so callers cannot tell failure by the value
// alone. INT_MIN / -1 fails by exceeding INT_MAX by one.
TEST(MulDiv, AnswersMinusOneForZeroDivisorOrOverflow) {
  EXPECT_EQ(MulDiv(5, 7, 0), -1);
  EXPECT_EQ(MulDiv(0, 0, 0), -1);
  EXPECT_EQ(MulDiv(INT_MAX, 2, 1), -1);
  EXPECT_EQ(MulDiv(INT_MIN, 1, -1), -1);
  EXPECT_EQ(MulDiv(INT64_MAX, 2, 3), -1);
}

}  // namespace
}  // namespace qv
