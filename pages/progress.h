#pragma once

// The progress of a long run on a terminal, and the summary line at its end.
#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace qv::pages {

// "1200/2000 pages" on standard error, rewritten in place, once a run has taken half a second,
// and only on a terminal; taken away before anything else is written.
class TProgress {
 public:
  TProgress(std::ostream& err, bool terminal, size_t total)
      : err_(err), terminal_(terminal), total_(total) {}
  // Before output of the run's own.
  void Clear();
  void Show(size_t done);

 private:
  std::ostream& err_;
  bool terminal_;
  size_t total_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

struct TSummary {
  size_t Pages = 0, Pictures = 0, Right = 0, Findings = 0, Fixable = 0, Remote = 0, Fixed = 0;
  size_t StretchedByWidth = 0, StretchedByHeight = 0;  // not fixed: the CSS sets one side
  size_t Ignored = 0, IgnoredPages = 0;                // by quorvel-pages-ignore comments
};

// "2 pages, 3 pictures: 1 right, 2 findings (1 fixable), 0 not measured (remote)", with ", 1 page
// fixed" when fixing; every count with its noun in the right number.
std::string SummaryLine(const TSummary& summary, bool fixing);

// The rule each site may add to let its pictures be sized, and how many it frees: "3 pictures
// are not fixed because the CSS sets their width but not their height: img { height: auto; }
// frees them"; nothing where none is held back.
std::string StretchLines(const TSummary& summary);

// "1 page", "2 pages".
std::string Counted(size_t count, const char* one, const char* many);

}  // namespace qv::pages
