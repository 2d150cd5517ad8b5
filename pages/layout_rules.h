#pragma once

// Whether width and height attributes would change where and how large a picture is laid out,
// judged by the page's CSS. The attributes are presentational hints: any author declaration of
// width or height wins over them. So a stylesheet that sets one side of a picture (width,
// max-width, min-width, or a column flex box that stretches it) and leaves the other to the
// attribute lets the attribute stretch the picture; one that sets both, or neither, does not.
#include <optional>
#include <string>

#include "pages/page_styles.h"

namespace qv::pages {

struct TStretch {
  bool WidthSet = true;  // the CSS sets the width (add height: auto); false: the height
  std::string Property;  // "width", "max-width", ..., or "display" of a column flex parent
  TDeclaredValue By;     // the declaration that sets it
};

// What would stretch the picture at the node (an img, or an input's own box) if its attributes
// gave the side its CSS leaves open; nothing when the attributes are safe to write.
std::optional<TStretch> StretchRisk(const TPageStyles& styles, int node);

// The width the CSS gives the node in CSS pixels, where it is a length of its own (a px, em or
// rem value, without the window's units or percentages).
std::optional<double> CssPixelWidth(const TPageStyles& styles, int node);

// "would stretch: img.hero at site.css:12 sets its width; add height: auto"
std::string StretchMessage(const TStretch& stretch);

}  // namespace qv::pages
