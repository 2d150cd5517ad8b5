#pragma once

// fix --verify: the page laid out in headless Chromium before and after its edits, a net under
// the CSS rules. Both versions are written beside the page (hidden files, removed afterwards)
// so that their URLs resolve as the page's do, each edited element marked alike in both; a
// harness page loads them side by side in a window of 780 x 437 and says which marked picture's
// box moved or changed size (a mended distortion, the same width at the picture's ratio, is no
// move).
#include <optional>
#include <string>
#include <vector>

#include "pages/page_check.h"

namespace qv::pages {

// Headless Chromium on the PATH (chromium, chromium-browser, google-chrome), or nothing.
std::optional<std::string> FindChromium();

struct TMovedBox {
  size_t Element = 0;  // TFinding::Index
  std::string How;     // "80 x 60 at (8, 8) became 80 x 90 at (8, 8)"
};

struct TVerifyOutcome {
  std::string Problem;  // why Chromium gave no answer; empty when it did
  std::vector<TMovedBox> Moved;
};

TVerifyOutcome VerifyInChromium(const std::string& chromium, const std::string& pagePath,
                                const std::string& before, const std::vector<TEdit>& edits);

}  // namespace qv::pages
