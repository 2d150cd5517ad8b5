#pragma once

#include <cstdint>
#include <limits>

namespace qv {

// number * numerator / denominator through a 64-bit intermediate, rounded to the nearest integer
// with halves away from zero. Answers -1 for a denominator of 0 or a result that does not fit an
// int, as the system's own MulDiv does. Arguments are 64-bit so that stream positions fit; a
// product beyond 64 bits answers -1 as well.
inline int MulDiv(int64_t number, int64_t numerator, int64_t denominator) {
  if (denominator == 0) return -1;
  int64_t product = 0;
  if (__builtin_mul_overflow(number, numerator, &product)) return -1;
  const bool negative = (product < 0) != (denominator < 0);
  // Magnitudes as unsigned, so that the most negative values do not overflow.
  const uint64_t p =
      product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  const uint64_t d =
      denominator < 0 ? 0 - static_cast<uint64_t>(denominator) : static_cast<uint64_t>(denominator);
  uint64_t q = p / d;
  if ((p % d) >= d - (p % d)) ++q;  // remainder at least half the divisor
  if (q > static_cast<uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1u : 0u)) return -1;
  return negative ? static_cast<int>(0 - static_cast<int64_t>(q)) : static_cast<int>(q);
}

}  // namespace qv
