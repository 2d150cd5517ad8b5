#pragma once

// Media Queries 4 as far as sizes attributes and stylesheets use them, weighed on a window.
#include <optional>
#include <string_view>

#include "pages/css_window.h"

namespace qv::pages {

// A <media-condition> (no media type): whether it holds on the window; nothing when the text is
// none. Unknown features do not hold, as in Chromium ("(foo: bar)").
std::optional<bool> WeighMediaCondition(std::string_view text, const TWindow& window);

// A media query list (a <style media>, a <link media>, @media, @import): whether any query
// holds on the window as a screen; an empty list holds. Types other than all and screen, and
// queries that do not parse, do not hold.
bool MediaQueryListMatches(std::string_view list, const TWindow& window);

}  // namespace qv::pages
