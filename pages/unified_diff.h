#pragma once

// What fix --dry-run prints: the change of a page as a unified diff.
#include <string>
#include <string_view>

namespace qv::pages {

// A unified diff of two versions of a page whose lines only changed inside (no line added or
// removed), with three lines of context; no line end after the last line.
std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after);

}  // namespace qv::pages
