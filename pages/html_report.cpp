/*
 * Gathers findings as rows of HTML tables and writes them out as one page with its style inside.
 * Each page with findings appends a section to a shared body string, so the report keeps the order
 * of the calls, and writing it wraps what has been added so far. Pictures from files are linked
 * relative to the report's folder, so the report shows them only while both keep their places;
 * data: URLs are embedded.
 */
#include "pages/html_report.h"

#include <optional>

#include "pages/picture_ref.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

// Single quotes pass through unchanged, so an attribute filled with this text must stand in double
// quotes.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A file's path as a URL relative to the report: its segments percent-escaped.
std::string RelativeUrl(const std::string& file, const std::string& folder) {
  // An empty folder stands for the current one.
  const std::optional<std::string> relative =
      RelativePath(AbsolutePath(file), AbsolutePath(folder.empty() ? "." : folder));
  if (!relative) return {};
  return FilePathToUrlPath(*relative);
}

// The result is already HTML and must not go through Escaped, which would turn "&times;" into
// visible text. One negative side is enough to leave the cell empty.
std::string Size(int width, int height) {
  return width < 0 || height < 0 ? ""
                                 : std::to_string(width) + " &times; " + std::to_string(height);
}

constexpr std::string_view kStyle = R"(<style>
body { font: 15px/1.4 system-ui, sans-serif; margin: 2em; color: #222 }
h1 { font-size: 1.4em } h2 { font-size: 1.1em; margin-top: 2em; word-break: break-all }
table { border-collapse: collapse; width: 100% }
th, td { border-bottom: 1px solid #ddd; padding: .4em .6em; text-align: left; vertical-align: top }
td.picture img { max-width: 160px; max-height: 120px; width: auto; height: auto; display: block }
.kind { font-family: monospace } .fixable { color: #0a6 } .left { color: #b50 }
</style>)";

}  // namespace

// The parameter has been moved from by the time folder_ is set, so folder_ reads the member; path_
// must therefore stay declared before folder_.
THtmlReport::THtmlReport(std::string path) : path_(std::move(path)), folder_(ParentFolder(path_)) {}

void THtmlReport::AddPage(const std::string& page, const std::vector<TFinding>& findings) {
  // Counted before the early return, so a page without findings counts too although it gets no
  // section.
  ++pages_;
  if (findings.empty()) return;
  body_ += "<section><h2>" + Escaped(page) +
           "</h2>\n<table>\n<tr><th>Line</th><th>Kind</th>"
           "<th>Picture</th><th>Shown</th><th>Written</th><th>Right</th><th>Finding</th></tr>\n";
  for (const TFinding& f : findings) {
    std::string thumbnail;
    if (f.Picture.starts_with("data:")) {
      thumbnail = f.Picture;
    } else if (!f.Picture.empty()) {
      thumbnail = RelativeUrl(f.Picture, folder_);
    }
    // A single missing side shows as a dash: a width of 120 alone gives "120 &times; -". The sides
    // are escaped one by one to keep the entity between them whole.
    const std::string written = f.WrittenWidth.empty() && f.WrittenHeight.empty()
                                    ? "none"
                                    : Escaped(f.WrittenWidth.empty() ? "-" : f.WrittenWidth) +
                                          " &times; " +
                                          Escaped(f.WrittenHeight.empty() ? "-" : f.WrittenHeight);
    // Each side falls back on its own to the shown size: a finding with height 50 and no width,
    // shown 300 wide, gives 300 by 50.
    const int rightWidth = f.Width >= 0 ? f.Width : f.ShownWidth;
    const int rightHeight = f.Height >= 0 ? f.Height : f.ShownHeight;
    body_ += "<tr class=\"finding\"><td>" + std::to_string(f.Line) + ":" +
             std::to_string(f.Column) + "</td><td class=\"kind\">" +
             Escaped(FindingKindName(f.Kind)) + "</td><td class=\"picture\">" +
             (thumbnail.empty() ? "" : "<img src=\"" + Escaped(thumbnail) + "\" alt=\"\">") +
             Escaped(f.Url.starts_with("data:") ? "data: URL" : f.Url) + "</td><td>" +
             Size(f.ShownWidth, f.ShownHeight) + "</td><td>" + written + "</td><td>" +
             Size(rightWidth, rightHeight) + "</td><td class=\"" +
             (f.Fixable ? "fixable" : "left") + "\">" + Escaped(f.Message) + "</td></tr>\n";
  }
  body_ += "</table></section>\n";
}

TPageFailure THtmlReport::Write(const std::string& summary) const {
  const std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>quorvel-pages report</title>\n" +
      std::string(kStyle) + "</head><body>\n<h1>quorvel-pages</h1>\n<p id=\"summary\">" +
      Escaped(summary) + "</p>\n" + body_ + "</body></html>\n";
  // A failed replacement comes back as a CannotWrite problem with the system's message, for the
  // caller to report.
  if (const TReplaceOutcome outcome = ReplaceFileBytes(path_, html);
      outcome.FailedStep != TReplaceOutcome::TStep::None) {
    return {TPageProblem::CannotWrite,
            path_ + ": cannot write the report: " + sys::ErrorMessage(outcome.Error)};
  }
  return {};
}

}  // namespace qv::pages
