#include "pages/page_walk.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

// The pages below a folder, into found; a folder that cannot be read is a problem, and the walk
// goes on with the others. Hidden folders (".git", or hidden on Windows) and links to folders
// (symbolic links, junctions) are not entered; a link to a page is a page.
void PagesBelow(const std::string& top, std::vector<std::string>& found,
                std::vector<TPageFailure>& problems) {
  // Folders still to list, rather than a call a level: a tree as deep as the longest paths
  // Windows allows would outgrow a thread's stack.
  std::vector<std::string> folders{top};
  std::vector<sys::TFolderEntry> entries;
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    entries.clear();
    if (const int error = sys::ListFolder(folder, entries)) {
      problems.push_back({TPageProblem::CannotRead, folder + ": " + sys::ErrorMessage(error)});
      continue;
    }
    for (const sys::TFolderEntry& entry : entries) {
      if (entry.Kind == sys::TPathKind::Folder) {
        if (!entry.IsLink && !entry.Hidden) folders.push_back(JoinPath(folder, entry.Name));
      } else if (entry.Kind == sys::TPathKind::File && IsPageName(entry.Name)) {
        found.push_back(JoinPath(folder, entry.Name));
      }
    }
  }
}

}  // namespace

bool IsPageName(const std::string& path) {
  const std::string_view extension = ExtensionOf(path);
  return EqualsIgnoringAsciiCase(extension, ".html") ||
         EqualsIgnoringAsciiCase(extension, ".htm") || EqualsIgnoringAsciiCase(extension, ".xhtml");
}

TPageWalk WalkPages(const std::vector<std::string>& paths, const std::optional<std::string>& root) {
  TPageWalk walk;
  for (const std::string& argument : paths) {
    const sys::TPathStatus status = sys::PathStatus(argument);
    if (status.Kind == sys::TPathKind::Folder) {
      std::vector<std::string> found;
      const size_t problemsBefore = walk.Problems.size();
      PagesBelow(argument, found, walk.Problems);
      std::sort(found.begin(), found.end());
      if (found.empty() && walk.Problems.size() == problemsBefore) {
        walk.Problems.push_back(
            {TPageProblem::NoPages, argument + ": a folder without pages (.html, .htm, .xhtml)"});
      }
      for (std::string& path : found) {
        walk.Pages.push_back({std::move(path), root.value_or(argument), false, false});
      }
    } else if (status.Kind == sys::TPathKind::File) {
      const std::string_view folder = ParentFolder(argument);
      walk.Pages.push_back({argument, root.value_or(folder.empty() ? "." : std::string(folder)),
                            true, !root.has_value()});
    } else {
      walk.Problems.push_back(
          {TPageProblem::NoSuchPath,
           argument + ": " +
               (status.Error != 0                        ? sys::ErrorMessage(status.Error)
                : status.Kind == sys::TPathKind::Missing ? std::string("No such file or directory")
                                                         : std::string("not a page or folder"))});
    }
  }
  return walk;
}

}  // namespace qv::pages
