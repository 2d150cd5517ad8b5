#pragma once

namespace qv::pages {

// Where the layout decides, the page tool answers for Chromium's headless window: 780 x 437 CSS
// pixels (its innerWidth and innerHeight), a font size of 16 px, a screen of one device pixel per
// CSS pixel, light colours, no hover and no fine pointer.
struct TWindow {
  double Width = 780;
  double Height = 437;
  double FontSize = 16;
};

}  // namespace qv::pages
