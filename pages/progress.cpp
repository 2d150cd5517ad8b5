/*
 * Draws a run's progress counter and builds its closing lines of text. The counter is drawn over
 * itself from the line's start, and shown_ remembers that one stands there, so that Clear erases
 * it just once. The closing lines are strings made from a TSummary, with Counted choosing their
 * nouns.
 */
#include "pages/progress.h"

namespace qv::pages {

void TProgress::Clear() {
  if (shown_) err_ << "\r\033[K";
  shown_ = false;
}

void TProgress::Show(size_t done) {
  // The last count is not drawn: at 2000 of 2000 the summary is due.
  if (!terminal_ || done >= total_ ||
      std::chrono::steady_clock::now() - started_ < std::chrono::milliseconds(500)) {
    return;
  }
  err_ << "\r" << done << "/" << total_ << " pages" << std::flush;
  shown_ = true;
}

// Zero takes the plural: "0 findings".
std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SummaryLine(const TSummary& s, bool fixing) {
  std::string line = Counted(s.Pages, "page", "pages") + ", " +
                     Counted(s.Pictures, "picture", "pictures") + ": " + std::to_string(s.Right) +
                     " right, " + Counted(s.Findings, "finding", "findings") + " (" +
                     std::to_string(s.Fixable) + " fixable), " + std::to_string(s.Remote) +
                     " not measured (remote)";
  if (fixing) line += ", " + Counted(s.Fixed, "page", "pages") + " fixed";
  if (s.Ignored > 0 || s.IgnoredPages > 0) {
    line += "; ignored: " + Counted(s.Ignored, "element", "elements") + " and " +
            Counted(s.IgnoredPages, "page", "pages");
  }
  return line;
}

std::string StretchLines(const TSummary& s) {
  std::string lines;
  // A count of 1 for the width gives "1 picture is not fixed because the CSS sets its width but
  // not its height".
  const auto line = [&](size_t count, const char* set, const char* left, const char* rule) {
    if (count == 0) return;
    lines += Counted(count, "picture", "pictures") + (count == 1 ? " is" : " are") +
             " not fixed because the CSS sets " + (count == 1 ? "its " : "their ") + set +
             " but not " + (count == 1 ? "its " : "their ") + left + ": " + rule + " frees " +
             (count == 1 ? "it" : "them") + "\n";
  };
  line(s.StretchedByWidth, "width", "height", "img { height: auto; }");
  line(s.StretchedByHeight, "height", "width", "img { width: auto; }");
  return lines;
}

}  // namespace qv::pages
