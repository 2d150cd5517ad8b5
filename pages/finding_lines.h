#pragma once

// A finding as check prints it: in the compiler style, or as one JSON object.
#include <string>

#include "pages/page_check.h"

namespace qv::pages {

// "site/a.html:12:5: missing width and height: img/logo.png is 120 x 80"
std::string FindingText(const std::string& page, const TFinding& finding);
std::string FindingJson(const std::string& page, const TFinding& finding);
// A GitHub Actions workflow command: "::error
// file=site/a.html,line=12,col=5,title=missing-size::..." (error for what fix mends, warning for
// the others, notice for a note), escaped as the workflow syntax requires.
std::string FindingGithub(const std::string& page, const TFinding& finding);

// One SARIF 2.1.0 log for a run: the tool with one rule per finding kind, then the results
// added page by page (error for what fix mends, warning for the others, note for a note).
class TSarifLog {
 public:
  void Add(const std::string& page, const TFinding& finding);
  std::string Text(const std::string& version) const;

 private:
  std::string results_;
};

}  // namespace qv::pages
