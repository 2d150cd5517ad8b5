#pragma once

#include <string_view>

namespace qv::pages {

// A glob over a '/' path: "*" any characters but '/', "**" any at all ("**/" also none), "?" one
// character but '/'.
bool GlobMatches(std::string_view pattern, std::string_view path);

}  // namespace qv::pages
