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
  // Magnitudes as unsigned, so that the most negative values do not overflow.
  const auto magnitude = [](int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  };
  const uint64_t a = magnitude(number);
  const uint64_t b = magnitude(numerator);
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return -1;
  const uint64_t p = a * b;
  const bool productNegative = p != 0 && (number < 0) != (numerator < 0);
  // The product must fit a signed 64-bit number, as the system's 64-bit intermediate does.
  const uint64_t productLimit =
      static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (productNegative ? 1u : 0u);
  if (p > productLimit) return -1;
  const bool negative = productNegative != (denominator < 0);
  const uint64_t d = magnitude(denominator);
  uint64_t q = p / d;
  if ((p % d) >= d - (p % d)) ++q;  // remainder at least half the divisor
  if (q > static_cast<uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1u : 0u)) return -1;
  return negative ? static_cast<int>(0 - static_cast<int64_t>(q)) : static_cast<int>(q);
}

}  // namespace qv
