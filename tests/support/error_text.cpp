/*
 * Masks the eight uppercase hex digits after the first " bei "; a text without them comes back
 * unchanged.
 */
#include <string>

#include "support/files.h"

namespace qv::test {

std::string MaskCodePosition(std::string text) {
  const size_t at = text.find(" bei ");
  // 5 for " bei ", 8 for the digits.
  if (at == std::string::npos || at + 5 + 8 > text.size()) return text;
  for (size_t i = at + 5; i < at + 13; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return text;
  }
  text.replace(at + 5, 8, "XXXXXXXX");
  return text;
}

}  // namespace qv::test
