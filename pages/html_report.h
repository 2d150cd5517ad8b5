#pragma once

// --report FILE.html: one self-contained page of a run: the summary, then each page with its
// findings, each with the picture's thumbnail (a data: URL embedded, a file linked relative to
// the report), the size the browser shows, the sizes as written, the size that is right, and the
// line. Text is HTML-escaped; the report holds no script.
#include <string>
#include <vector>

#include "pages/page_check.h"
#include "pages/page_problem.h"

namespace qv::pages {

class THtmlReport {
 public:
  explicit THtmlReport(std::string path);
  void AddPage(const std::string& page, const std::vector<TFinding>& findings);
  // Writes the report, whole, in place of any file of its name.
  TPageFailure Write(const std::string& summary) const;

 private:
  std::string path_;
  std::string folder_;  // the report's folder, where its links start
  std::string body_;
  size_t pages_ = 0;
};

}  // namespace qv::pages
