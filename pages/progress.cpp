#include "pages/progress.h"

namespace qv::pages {

void TProgress::Clear() {
  if (shown_) err_ << "\r\033[K";
  shown_ = false;
}

void TProgress::Show(size_t done) {
  if (!terminal_ || done >= total_ ||
      std::chrono::steady_clock::now() - started_ < std::chrono::milliseconds(500)) {
    return;
  }
  err_ << "\r" << done << "/" << total_ << " pages" << std::flush;
  shown_ = true;
}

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
  return line;
}

}  // namespace qv::pages
