#pragma once

// A page's bytes, read and replaced through the platform layer, and what a named file is when it
// is no page.
#include <string>
#include <vector>

#include "pages/page_problem.h"

namespace qv::pages {

// Reads the whole page into bytes (at most kMaxPageBytes and one byte more, which is enough to
// refuse a larger page).
TPageFailure ReadPage(const std::string& path, std::string& bytes);

// For a file named on the command line whose name is not a page's (.html, .htm, .xhtml) and whose
// bytes are a picture's or another known format's: NotAPage, "not an HTML page: a PNG picture".
TPageFailure NotAPage(const std::string& path, const std::string& bytes);

// Where fix may write: inside the folders named on the command line, and beside the files named
// (the folders they lie in), each as the file system resolves it.
class TWriteScope {
 public:
  explicit TWriteScope(const std::vector<std::string>& paths);
  // Whether a file, resolved, lies inside the scope.
  bool Holds(const std::string& resolved) const;

 private:
  std::vector<std::string> folders_;
};

// Replaces the page's bytes in one step (platform/file_replace.h); a link stays a link and its
// target is replaced, when the target lies in the scope. A page its user may not write is not
// replaced (the folder would allow it).
TPageFailure WritePage(const std::string& path, const std::string& bytes, const TWriteScope& scope);

}  // namespace qv::pages
