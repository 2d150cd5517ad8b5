/*
 * Reads a page whole, tells what a named file is when it is no page, and replaces a page's bytes
 * on disk. Failures come back as a code with a text that begins with the path as the caller named
 * it; an empty failure means success. The bytes ReadPage fills in are what NotAPage examines. A
 * TWriteScope is built from the named paths before any writing, and WritePage asks it only about
 * links.
 */
#include "pages/page_file.h"

#include <algorithm>
#include <span>

#include "pages/html_scan.h"
#include "pages/page_walk.h"
#include "platform/ascii.h"
#include "platform/file_replace.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/system.h"
#include "web/browser_size.h"
#include "web/sniff.h"

namespace qv::pages {
namespace {

// Why a file did not open, as far as the file system tells.
std::string WhyNotOpened(const std::string& path, int error) {
  // A missing file gets the same words whichever error the system gave. The tool's own
  // kNotAFileError is explained by the kind of path instead, asked again after the failed open.
  if (error != sys::kNotAFileError) {
    return sys::PathStatus(path).Kind == sys::TPathKind::Missing ? "no such file"
                                                                 : sys::ErrorMessage(error);
  }
  switch (sys::PathStatus(path).Kind) {
    case sys::TPathKind::Missing:
      return "no such file";
    case sys::TPathKind::Folder:
      return "a folder";
    default:
      return "not a regular file";
  }
}

// "a PNG", "an AVIF": the article as the letters are spoken.
std::string WithArticle(std::string name) {
  if (name == "WEBP") name = "WebP";
  // Only the first letter counts, by the sound of its name: "an SVG", but "a GIF" and "a WebP".
  const bool vowel =
      !name.empty() && std::string_view("AEFHILMNORSX").find(name[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + name;
}

}  // namespace

// LoadLinked in page_styles.cpp reads stylesheets through this too, so kMaxPageBytes also bounds
// them.
TPageFailure ReadPage(const std::string& path, std::string& bytes) {
  const int error = ReadWholeFile(path, kMaxPageBytes, bytes);
  // Tested first because the file did open here, so WhyNotOpened would have nothing to explain.
  if (error == sys::kReadFailedError) {
    return {TPageProblem::CannotRead, path + ": cannot read: a read error"};
  }
  if (error != 0) {
    return {TPageProblem::CannotRead, path + ": cannot read: " + WhyNotOpened(path, error)};
  }
  return {};
}

TPageFailure NotAPage(const std::string& path, const std::string& bytes) {
  // A page's name settles it: the bytes of a file named .html are not examined here.
  if (IsPageName(path)) return {};
  const std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::string what;
  if (web::SniffRaster(view) != web::TRasterFormat::None) {
    // The sniffer has already found a raster picture; the measuring, at header depth, serves to
    // name its format.
    what =
        WithArticle(AsciiUppered(web::FormatName(
            web::MeasureForBrowser(view, web::TDeclaredType::Other, web::TDepth::Header).Format))) +
        " picture";
  } else if (web::DeclaredTypeOfName(path) == web::TDeclaredType::Svg) {
    what = "an SVG picture";
  } else if (const web::TPictureFormat format = web::UnshownFormat(view);
             format != web::TPictureFormat::Unknown) {
    what = WithArticle(AsciiUppered(web::FormatName(format))) + " file";
  } else {
    // Bytes of no known format pass, so a page under an unusual name can still be checked.
    return {};
  }
  return {TPageProblem::NotAPage, path + ": not an HTML page: " + what};
}

// A path that is not a folder, even a missing one, stands for its parent, and a bare file name for
// ".". A path that cannot be resolved adds nothing, so the scope can only get narrower by it.
TWriteScope::TWriteScope(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const bool folder = sys::PathStatus(path).Kind == sys::TPathKind::Folder;
    const std::string_view parent = folder ? std::string_view(path) : ParentFolder(path);
    if (std::optional<std::string> resolved =
            sys::ResolvedPath(parent.empty() ? std::string(".") : std::string(parent))) {
      folders_.push_back(std::move(*resolved));
    }
  }
}

bool TWriteScope::Holds(const std::string& resolved) const {
  return std::any_of(folders_.begin(), folders_.end(), [&](const std::string& folder) {
    // The separator test keeps a mere name prefix out: "/site" holds "/site/a.html", where the
    // character at 5 is "/", but not "/site2/a.html". A folder such as "/" already ends in its
    // separator. The length test comes first because it guards that index, and it means a folder
    // does not hold itself. Names are compared byte for byte, so both sides must be resolved
    // paths.
    return resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0 &&
           (IsPathSeparator(folder.back()) || IsPathSeparator(resolved[folder.size()]));
  });
}

TPageFailure WritePage(const std::string& path, const std::string& bytes,
                       const TWriteScope& scope) {
  std::string target = path;
  if (sys::PathStatus(path).IsLink) {
    std::optional<std::string> resolved = sys::ResolvedPath(path);
    if (!resolved) return {TPageProblem::CannotWrite, path + ": cannot write: a broken link"};
    // From here on the link's target is worked on: moving a new file over the link itself would
    // turn the link into a plain file.
    target = std::move(*resolved);
    if (!scope.Holds(target)) {
      return {TPageProblem::LinkOutside,
              path + ": not fixed: a link to " + target + ", outside the pages and folders named"};
    }
  }
  // Asked of the target, so for a link it is the linked page's permissions that count.
  if (!sys::MayWrite(target)) {
    return {TPageProblem::ReadOnly, path + ": not fixed: the page is read-only"};
  }
  const TReplaceOutcome outcome = ReplaceFileBytes(target, bytes);
  const std::string why = sys::ErrorMessage(outcome.Error);
  switch (outcome.FailedStep) {
    case TReplaceOutcome::TStep::None:
      return {};
    case TReplaceOutcome::TStep::Create: {
      // The folder is named because the new file is made there, not at the page's own path.
      const std::string_view folder = ParentFolder(target);
      return {TPageProblem::CannotWrite, path + ": cannot create a file in " +
                                             std::string(folder.empty() ? "." : folder) + ": " +
                                             why};
    }
    case TReplaceOutcome::TStep::Write:
    case TReplaceOutcome::TStep::Flush:
      return {TPageProblem::CannotWrite, path + ": cannot write the new page: " + why};
    case TReplaceOutcome::TStep::Move:
      return {TPageProblem::CannotWrite, path + ": cannot replace the page: " + why};
  }
  return {};
}

}  // namespace qv::pages
