#include "pages/page_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ascii.h"

namespace qv::pages {
namespace {

namespace fs = std::filesystem;

// The pages below a folder; the walk's error, if it ended on one, in ec.
std::vector<std::string> PagesBelow(const std::string& folder, std::error_code& ec) {
  std::vector<std::string> found;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // A status that cannot be had (a link into a folder that may not be read) only leaves the
    // entry out; it does not end the walk.
    std::error_code entryError;
    const fs::file_status own = entry.symlink_status(entryError);
    if (fs::is_directory(own)) {
      if (entry.path().filename().string().starts_with(".")) it.disable_recursion_pending();
      continue;
    }
    // A link to a folder is not entered (and not a page); a link to a page is a page.
    const fs::file_status target = entry.status(entryError);
    if (fs::is_symlink(own) && fs::is_directory(target)) continue;
    if (IsPageName(entry.path().string()) && fs::is_regular_file(target)) {
      found.push_back(entry.path().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

bool IsPageName(const std::string& path) {
  const std::string extension = AsciiLowered(fs::path(path).extension().string());
  return extension == ".html" || extension == ".htm" || extension == ".xhtml";
}

TPageWalk WalkPages(const std::vector<std::string>& paths, const std::optional<std::string>& root) {
  TPageWalk walk;
  for (const std::string& argument : paths) {
    std::error_code ec;
    const fs::file_status status = fs::status(argument, ec);
    if (fs::is_directory(status)) {
      std::vector<std::string> found = PagesBelow(argument, ec);
      if (ec) walk.Problems.push_back({TPageProblem::CannotRead, argument + ": " + ec.message()});
      if (found.empty() && !ec) {
        walk.Problems.push_back(
            {TPageProblem::NoPages, argument + ": a folder without pages (.html, .htm, .xhtml)"});
      }
      for (std::string& path : found) {
        walk.Pages.push_back({std::move(path), root.value_or(argument), false, false});
      }
    } else if (fs::is_regular_file(status)) {
      const std::string folder = fs::path(argument).parent_path().string();
      walk.Pages.push_back(
          {argument, root.value_or(folder.empty() ? "." : folder), true, !root.has_value()});
    } else {
      walk.Problems.push_back(
          {TPageProblem::NoSuchPath,
           argument + ": " + (ec ? ec.message() : std::string("not a page or folder"))});
    }
  }
  return walk;
}

}  // namespace qv::pages
