#include "pages/source_size.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pages/css_value.h"
#include "pages/media_query.h"
#include "platform/ascii.h"

namespace qv::pages {
namespace {

// Where an entry's last component value begins: a function with its parentheses, or the last
// run of characters after white space.
size_t LastComponentStart(std::string_view entry) {
  if (!entry.empty() && entry.back() == ')') {
    int depth = 0;
    for (size_t i = entry.size(); i-- > 0;) {
      if (entry[i] == ')') ++depth;
      if (entry[i] == '(' && --depth == 0) {
        while (i > 0 && (IsAsciiLetter(entry[i - 1]) || entry[i - 1] == '-')) --i;
        return i;
      }
    }
    return 0;
  }
  size_t i = entry.size();
  while (i > 0 && !IsAsciiWhitespace(entry[i - 1]) && entry[i - 1] != ')') --i;
  return i;
}

}  // namespace

TSourceSize EvaluateSizes(std::optional<std::string_view> sizes, const TWindow& window) {
  bool weighed = false;  // a media condition was weighed on the way
  for (const std::string_view raw :
       sizes ? SplitAtTopLevelCommas(*sizes) : std::vector<std::string_view>{}) {
    const std::string_view entry = AsciiTrimmed(raw);
    if (entry.empty()) continue;
    const size_t last = LastComponentStart(entry);
    TCssReader length(entry.substr(last), window);
    const std::optional<TValue> value = length.Value();
    if (!value || !length.Ok() || !length.AtEnd()) continue;
    // A length: zero may go without a unit, and none is negative.
    if ((value->Number && value->Pixels != 0) || value->Pixels < 0) continue;
    const std::string_view condition = AsciiTrimmed(entry.substr(0, last));
    if (!condition.empty()) {
      const std::optional<bool> holds = WeighMediaCondition(condition, window);
      if (!holds) continue;
      weighed = true;
      if (!*holds) continue;
    }
    return {value->Pixels, weighed || value->Window};
  }
  return {window.Width, true};
}

}  // namespace qv::pages
