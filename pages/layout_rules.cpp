/*
 * Looks up the declarations in force for a node and picks out the one that fixes a single side of
 * its box. StretchRisk asks SideSet about the width, falls back to the parent's flex declarations,
 * and then asks about the height; StretchMessage words its answer. CssPixelWidth stands apart and
 * parses a width instead of comparing its text.
 */
#include "pages/layout_rules.h"

#include <initializer_list>

#include "pages/css_value.h"

namespace qv::pages {
namespace {

// Compares by exact text. An undeclared value matches nothing, so a caller that treats absence
// like a listed default must test for it separately.
bool Is(const std::optional<TDeclaredValue>& value, std::initializer_list<std::string_view> any) {
  if (!value) return false;
  for (const std::string_view v : any) {
    if (value->Value == v) return true;
  }
  return false;
}

// The side a declaration sets: a width or height other than auto, a maximum other than none, a
// minimum other than auto or 0.
std::optional<TStretch> SideSet(bool width, const std::optional<TDeclaredValue>& size,
                                const std::optional<TDeclaredValue>& maximum,
                                const std::optional<TDeclaredValue>& minimum) {
  const std::string side = width ? "width" : "height";
  if (size && !Is(size, {"auto"})) return TStretch{width, side, *size};
  if (maximum && !Is(maximum, {"none"})) return TStretch{width, "max-" + side, *maximum};
  if (minimum && !Is(minimum, {"auto", "0", "0px"})) {
    return TStretch{width, "min-" + side, *minimum};
  }
  return std::nullopt;
}

}  // namespace

std::optional<TStretch> StretchRisk(const TPageStyles& styles, int node) {
  const TBoxStyle style = styles.StyleOf(node);
  if (Is(style.Display, {"none"})) return std::nullopt;  // no box to change
  std::optional<TStretch> width = SideSet(true, style.Width, style.MaxWidth, style.MinWidth);
  const int parent = styles.Tree()[static_cast<size_t>(node)].Parent;
  if (!width && parent >= 0) {
    // Chromium probe (156): a column flex box stretches its items' width (align-items normal or
    // stretch, align-self auto); a row one, like a grid, keeps a picture's own width.
    const TBoxStyle box = styles.StyleOf(parent);
    // An undeclared flex-direction is row, so it must be declared to count, while undeclared
    // align-self and align-items default to auto and normal, which stretch.
    const bool stretches =
        Is(box.Display, {"flex", "inline-flex"}) && box.FlexDirection &&
        box.FlexDirection->Value.starts_with("column") &&
        (!style.AlignSelf || Is(style.AlignSelf, {"auto", "normal", "stretch"})) &&
        (!box.AlignItems || Is(box.AlignItems, {"normal", "stretch"}));
    if (stretches) width = TStretch{true, "display", *box.Display};
  }
  // A declared height, even auto, beats the attribute and so clears the width. With max-width:
  // 100% and height: 50px this test fails, and the height is returned below because width itself
  // is undeclared.
  if (width && !style.Height) return width;
  std::optional<TStretch> height = SideSet(false, style.Height, style.MaxHeight, style.MinHeight);
  if (height && !style.Width) return height;
  return std::nullopt;
}

std::optional<double> CssPixelWidth(const TPageStyles& styles, int node) {
  const TBoxStyle style = styles.StyleOf(node);
  if (!style.Width) return std::nullopt;
  TCssReader css(style.Width->Value, TWindow{});
  const std::optional<TValue> value = css.Value();
  // The text must be one complete value; a Window value is refused because the reader got a
  // default TWindow.
  if (!value || !css.Ok() || !css.AtEnd() || value->Number || value->Window) return std::nullopt;
  return value->Pixels;
}

std::string StretchMessage(const TStretch& stretch) {
  std::string where = stretch.By.File.empty() ? "its style attribute"
                                              : stretch.By.Selector + " at " + stretch.By.File +
                                                    ":" + std::to_string(stretch.By.Line);
  const std::string what = stretch.Property == "display"
                               ? " makes its parent a column flex box, which sets its width"
                               : " sets its " + stretch.Property;
  return "would stretch: " + where + what + "; add " +
         (stretch.WidthSet ? "height: auto" : "width: auto");
}

}  // namespace qv::pages
