/*
 * Matches a path against a glob in one loop, going back to a remembered star when a later
 * character fails.
 */
#include "pages/glob.h"

namespace qv::pages {

bool GlobMatches(std::string_view pattern, std::string_view path) {
  // Iterative matching with one backtrack point for each of * and **.
  size_t p = 0, s = 0;
  size_t starP = std::string_view::npos, starS = 0;
  bool starCrossesSlash = false;
  while (s < path.size()) {
    if (p + 1 < pattern.size() && pattern[p] == '*' && pattern[p + 1] == '*') {
      p += 2;
      if (p < pattern.size() && pattern[p] == '/') ++p;  // "**/" also matches no folder
      starP = p;
      starS = s;
      starCrossesSlash = true;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starS = s;
      starCrossesSlash = false;
    } else if (p < pattern.size() &&
               (pattern[p] == path[s] || (pattern[p] == '?' && path[s] != '/'))) {
      ++p;
      ++s;
    } else if (starP != std::string_view::npos && (starCrossesSlash || path[starS] != '/')) {
      // The star takes one more character and the pattern after it is tried again: for "*.css" on
      // "a.b.css" it grows from nothing to "a.b".
      p = starP;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the path used up, only stars may be left over.
  return p == pattern.size();
}

}  // namespace qv::pages
