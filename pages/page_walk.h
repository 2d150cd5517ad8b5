#pragma once

// The pages a command line names: files as given, folders searched.
#include <optional>
#include <string>
#include <vector>

#include "pages/page_problem.h"

namespace qv::pages {

struct TPage {
  std::string Path;          // as found: the argument, or the folder argument joined with the name
  std::string Root;          // where root-relative URLs start
  bool Named = false;        // named on the command line, not found in a folder
  bool RootGuessed = false;  // Root is the page's own folder, for want of --root or a folder
};

struct TPageWalk {
  std::vector<TPage> Pages;
  std::vector<TPageFailure> Problems;  // each names its path
};

// Folders are searched for .html, .htm and .xhtml files in any case (not in hidden folders, nor
// through links to folders), in name order; a folder without pages is a problem, as is a path that
// is neither a file nor a folder.
TPageWalk WalkPages(const std::vector<std::string>& paths, const std::optional<std::string>& root);

bool IsPageName(const std::string& path);

}  // namespace qv::pages
