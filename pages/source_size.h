#pragma once

// The source size a sizes attribute gives (HTML's "parse a sizes attribute"): its entries in
// order, each a media condition and a length, the first whose condition holds; 100vw without one.
#include <optional>
#include <string_view>

#include "pages/css_window.h"

namespace qv::pages {

struct TSourceSize {
  double Pixels = 0;  // on the window
  // A media condition was weighed before the length was found, or the length counts the
  // window's size (vw, vh, vmin, vmax, also inside calc()): another window may give another size.
  bool DependsOnWindow = false;
};

// The source size of a sizes attribute on the window; no attribute, or none of its entries
// valid, gives 100vw. Invalid entries (a negative length, a percentage, "auto", a media type
// instead of a condition) are passed over, as the browser passes them over.
TSourceSize EvaluateSizes(std::optional<std::string_view> sizes, const TWindow& window = {});

}  // namespace qv::pages
