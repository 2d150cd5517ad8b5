/*
 * Builds two marked copies of a page, has Chromium compare them through a script, and parses the
 * printed DOM back into moved boxes. TEdit::Element ties the ends together: Marked writes it as
 * the marker's value, the script repeats it before the bar, and the parser returns it in
 * TMovedBox. TScratch holds the paths of everything written, so each return from VerifyInChromium
 * also cleans up. A run that fails returns a Problem and no boxes.
 */
#include "pages/layout_verify.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "pages/picture_ref.h"
#include "platform/ascii.h"
#include "platform/file_replace.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/system.h"

namespace qv::pages {
namespace {

namespace fs = std::filesystem;

// The harness: both versions in frames of Chromium's headless window; for every marked element
// (a <source> by its picture's img) the boxes before and after; lines "N|how" for those that
// moved, "done" at the end.
constexpr std::string_view kHarness =
    R"JS(<!DOCTYPE html><html><body><pre id="result"></pre><script>
const BEFORE = "%BEFORE%", AFTER = "%AFTER%";
function box(el) {
  if (el.localName === "source" && el.parentNode) el = el.parentNode.querySelector("img") || el;
  return [el, el.getBoundingClientRect()];
}
async function load(src) {
  const f = document.createElement("iframe");
  f.style.width = "780px"; f.style.height = "437px"; f.style.border = "0";
  document.body.append(f);
  await new Promise(r => { f.onload = r; f.src = src; });
  const d = f.contentDocument;
  await Promise.all([...d.images].map(i => i.complete ? 0 : new Promise(r => { i.onload = i.onerror = r; })));
  return d;
}
(async () => {
  const a = await load(BEFORE), b = await load(AFTER);
  const lines = [];
  const show = r => Math.round(r.width) + " x " + Math.round(r.height) + " at (" + Math.round(r.x) + ", " + Math.round(r.y) + ")";
for (const e of b.querySelectorAll("[data-quorvel-verify]")) {
  const n = e.getAttribute("data-quorvel-verify");
  const old = a.querySelector('[data-quorvel-verify="' + n + '"]');
  if (!old) continue;
  const[, ra] = box(old), [ img, rb ] = box(e);
  const sized = Math.abs(ra.width - rb.width) < 1 && Math.abs(ra.height - rb.height) < 1;
  if (sized && Math.abs(ra.x - rb.x) < 3 && Math.abs(ra.y - rb.y) < 3) continue;
  const nw = img.naturalWidth, nh = img.naturalHeight;
  const keeps = r => nw && nh && Math.abs(r.width * nh - r.height * nw) < Math.max(nw, nh);
  if (Math.abs(ra.width - rb.width) < 1 && !keeps(ra) && keeps(rb)) continue;  // mended
  if (sized) continue;  // moved by a mended picture before it
  lines.push(n + "|" + show(ra) + " became " + show(rb));
}
lines.push("done");
document.getElementById("result").textContent = lines.join("\n");
})();
</script></body></html>
)JS";
// clang-format on

// An absolute path as a file: URL ("file:///C:/site/a.html" on Windows).
std::string FileUrl(const std::string& path) {
  // A path that starts with a slash brings the third slash itself; a drive letter needs it added.
  const std::string url = FilePathToUrlPath(path);
  return (url.starts_with('/') ? "file://" : "file:///") + url;
}

// A UTF-8 path for std::filesystem, which takes a narrow text in the ANSI code page on Windows.
fs::path FsPath(const std::string& path) {
  return fs::path(std::u8string(path.begin(), path.end()));
}

// Files and folders written for one verification, removed when it ends.
class TScratch {
 public:
  // The error_code overload keeps a file that cannot be removed from throwing out of the
  // destructor; what fails to go is left behind.
  ~TScratch() {
    std::error_code ec;
    for (const std::string& p : paths_) fs::remove_all(FsPath(p), ec);
  }
  // Takes the path before anything is written there, so that a half-finished write is cleaned up
  // too.
  std::string Add(std::string path) {
    paths_.push_back(path);
    return path;
  }
  static bool Write(const std::string& path, std::string_view bytes) {
    return ReplaceFileBytes(path, bytes).FailedStep == TReplaceOutcome::TStep::None;
  }

 private:
  std::vector<std::string> paths_;
};

// The page with a marker after the tag name of each edited element, and the edits too when
// withEdits.
std::string Marked(const std::string& page, const std::vector<TEdit>& edits, bool withEdits) {
  // Replaces Removed bytes at offset At of the original page with Text; a marker removes none.
  struct TPiece {
    size_t At, Removed;
    std::string Text;
  };
  std::vector<TPiece> pieces;
  std::set<size_t> marked;
  for (const TEdit& e : edits) {
    // An element with several edits gets one marker: insert reports true only for its first edit.
    if (marked.insert(e.Element).second) {
      pieces.push_back(
          {e.NameEnd, 0, " data-quorvel-verify=\"" + std::to_string(e.Element) + "\""});
    }
    if (withEdits) pieces.push_back({e.At, e.Removed, e.Text});
  }
  // The copy below only moves forward, so pieces must be in page order and must not overlap: an At
  // below the current offset would wrap the unsigned length. Stability keeps a marker ahead of its
  // element's edits at the same offset. For element 0 of "<img src=a>", with NameEnd 4, the marker
  // lands between "<img" and " src=a".
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const TPiece& a, const TPiece& b) { return a.At < b.At; });
  std::string out;
  size_t at = 0;
  for (const TPiece& p : pieces) {
    out.append(page, at, p.At - at);
    out += p.Text;
    at = p.At + p.Removed;
  }
  out.append(page, at, std::string::npos);
  return out;
}

}  // namespace

std::optional<std::string> FindChromium() {
  return sys::FindProgram({"chromium", "chromium-browser", "google-chrome", "chrome"});
}

TVerifyOutcome VerifyInChromium(const std::string& chromium, const std::string& pagePath,
                                const std::string& before, const std::vector<TEdit>& edits) {
  TVerifyOutcome outcome;
  // Only the folder of pagePath is used. The page's text comes from before, and the offsets in
  // edits must refer to that text.
  const std::string page = AbsolutePath(pagePath);
  const std::string tag = std::to_string(std::random_device{}());
  TScratch scratch;
  const std::string folder(ParentFolder(page));
  const std::string beforeFile =
      scratch.Add(JoinPath(folder, ".quorvel-verify-" + tag + "-before.html"));
  const std::string afterFile =
      scratch.Add(JoinPath(folder, ".quorvel-verify-" + tag + "-after.html"));
  const std::string harnessFile =
      scratch.Add(JoinPath(folder, ".quorvel-verify-" + tag + "-harness.html"));
  std::error_code ec;
  const std::u8string temporary = fs::temp_directory_path(ec).u8string();
  // A profile of its own keeps this run apart from a Chromium the user has open. Chromium fills
  // the folder; it is listed here so that it is removed.
  const std::string profile = scratch.Add(
      JoinPath(std::string(temporary.begin(), temporary.end()), "quorvel-verify-" + tag));
  std::string harness(kHarness);
  // The lengths 8 and 7 are those of the placeholders, percent signs included, and must change
  // with them.
  harness.replace(harness.find("%BEFORE%"), 8, FileUrl(beforeFile));
  harness.replace(harness.find("%AFTER%"), 7, FileUrl(afterFile));
  if (!TScratch::Write(beforeFile, Marked(before, edits, false)) ||
      !TScratch::Write(afterFile, Marked(before, edits, true)) ||
      !TScratch::Write(harnessFile, harness)) {
    return {"cannot write the pages to compare beside the page", {}};
  }
  // The script works after the load event, so the virtual time budget gives it time to finish
  // before the DOM is dumped. File pages count as separate origins by default; without the file
  // access flag the harness could not read its frames' documents.
  std::vector<std::string> command = {chromium,
                                      "--headless=new",
                                      "--dump-dom",
                                      "--virtual-time-budget=10000",
                                      "--allow-file-access-from-files",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + profile};
  // Chromium does not start as root with its sandbox; the pages are the user's own.
  if (sys::RunningAsRoot()) command.push_back("--no-sandbox");
  command.push_back(FileUrl(harnessFile));
  std::string dom;
  // The program's result is not looked at: the text in dom alone decides whether there was an
  // answer.
  sys::RunProgram(command, 120, dom);
  // Must match the harness's own element as Chromium prints it, with the attribute in double
  // quotes.
  const std::string open = "<pre id=\"result\">";
  const size_t begin = dom.find(open);
  // A missing opening tag leaves end at npos as well, so one test covers both tags.
  const size_t end = begin == std::string::npos ? begin : dom.find("</pre>", begin);
  if (end == std::string::npos) return {"Chromium gave no answer", {}};
  const std::string result = dom.substr(begin + open.size(), end - begin - open.size());
  bool done = false;
  for (size_t at = 0; at < result.size();) {
    // The last line has no newline, so its end is capped at the text's size. "12|80 x 60 at (8, 8)
    // became 80 x 90 at (8, 8)" gives element 12 and the rest as How, while "done" has no bar and
    // adds no box.
    const size_t next = std::min(result.find('\n', at), result.size());
    const std::string line = result.substr(at, next - at);
    at = next + 1;
    if (line == "done") done = true;
    const size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    // Nine digits at most fit a uint32_t; a line with no number before its bar is skipped.
    const std::optional<uint32_t> element = AsciiDecimal(std::string_view(line).substr(0, bar), 9);
    if (element) outcome.Moved.push_back({*element, line.substr(bar + 1)});
  }
  // The script adds "done" after its last comparison, so without it the list may be cut short, and
  // the boxes read so far are dropped.
  if (!done) return {"Chromium did not finish the comparison", {}};
  return outcome;
}

}  // namespace qv::pages
