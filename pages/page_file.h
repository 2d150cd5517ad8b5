#pragma once

// A page's bytes, read and replaced through the platform layer, and what a named file is when it
// is no page.
#include <string>

#include "pages/page_problem.h"

namespace qv::pages {

// Reads the whole page into bytes (at most kMaxPageBytes and one byte more, which is enough to
// refuse a larger page).
TPageFailure ReadPage(const std::string& path, std::string& bytes);

// For a file named on the command line whose name is not a page's (.html, .htm, .xhtml) and whose
// bytes are a picture's or another known format's: NotAPage, "not an HTML page: a PNG picture".
TPageFailure NotAPage(const std::string& path, const std::string& bytes);

// Replaces the page's bytes in one step (platform/file_replace.h); a link stays a link and its
// target is replaced.
TPageFailure WritePage(const std::string& path, const std::string& bytes);

}  // namespace qv::pages
