/*
 * Pairs the lines of two texts by index, with no search for moved lines, and prints the
 * differences as hunks. Each scan starts where the last hunk ended; equal texts give just the two
 * name lines.
 */
#include "pages/unified_diff.h"

#include <algorithm>
#include <vector>

namespace qv::pages {

std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after) {
  const auto split = [](std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      // The line end stays in its line, so a changed line ending alone counts as a change.
      const size_t next = end == std::string_view::npos ? text.size() : end + 1;
      lines.push_back(text.substr(at, next - at));
      at = next;
    }
    return lines;
  };
  const std::vector<std::string_view> a = split(before), b = split(after);
  std::string out = "--- " + name + "\n+++ " + name + "\n";
  const size_t count = std::min(a.size(), b.size());
  constexpr size_t kContext = 3;
  size_t i = 0;
  while (i < count) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // A hunk: from the first changed line until kContext * 2 unchanged lines in a row.
    const size_t begin = i >= kContext ? i - kContext : 0;
    size_t end = i, lastChange = i;
    // Changes at indexes 10 and 17 share a hunk; with 10 and 18 the first covers 7 to 13 and the
    // next begins at 15, so hunks never overlap.
    while (end < count && (a[end] != b[end] || end - lastChange <= 2 * kContext)) {
      if (a[end] != b[end]) lastChange = end;
      ++end;
    }
    end = std::min(count, lastChange + 1 + kContext);
    const std::string range = std::to_string(begin + 1) + "," + std::to_string(end - begin);
    out += "@@ -" + range + " +" + range + " @@\n";
    std::string removed, added;
    const auto line = [](char mark, std::string_view text) {
      std::string l(1, mark);
      l += text;
      if (l.back() != '\n') l += "\n\\ No newline at end of file\n";
      return l;
    };
    // Changed lines in a row are held back so that their removals all precede their additions.
    for (size_t k = begin; k < end; ++k) {
      if (a[k] == b[k]) {
        out += removed + added;
        removed.clear();
        added.clear();
        out += line(' ', a[k]);
      } else {
        removed += line('-', a[k]);
        added += line('+', b[k]);
      }
    }
    out += removed + added;
    i = end;
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace qv::pages
