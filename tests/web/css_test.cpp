// The page's CSS as Chromium 156 applies it: which elements a selector matches (its
// querySelectorAll on the same markup), and which declaration of a picture's width wins (its
// computed width in a window of 780 x 437; "" where no declaration applies).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pages/css_selector.h"
#include "pages/css_syntax.h"
#include "pages/html_scan.h"
#include "pages/page_styles.h"

namespace qv::test {
namespace {

// The span points into the string and copies nothing, so the string has to outlive it; both tests
// keep the page in a named local.
std::span<const uint8_t> View(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Each case parses one selector, tries it on every element that has an id, and compares the joined
// ids with the expected list.
TEST(Css, SelectorsMatchAsInChromium) {
  // The div a holds p b, img d, span e and img f, in that order, with img c alone in the p; the
  // section g holds h, i and j. So d is its parent's second child but the first of its type, and f
  // the fourth child but the second img. The markup has no html or body tag, yet cases such as
  // "body img" expect both in the tree.
  const std::string page =
      "<div id=\"a\" class=\"x y\"><p id=\"b\"><img id=\"c\" class=\"pic hero\" alt=\"Logo\" "
      "data-k=\"one two\"></p><img id=\"d\"><span id=\"e\"></span><img id=\"f\" "
      "class=\"pic\"></div><section id=\"g\" lang=\"en-GB\"><img id=\"h\"><img id=\"i\"><img "
      "id=\"j\"></section>";
  const pages::TPageStructure structure = pages::ReadPageStructure(View(page));
  // A reference into structure, which therefore has to live as long as the tree is used.
  const pages::TDomTree& tree = structure.Tree;
  struct TCase {
    const char* Selector;
    // An empty string is a different expectation from nullptr: "img:hover" parses and matches
    // nothing, while "img:foo" must be refused by the parser.
    const char* Ids;  // the ids matched, in page order; nullptr: no valid selector
  };
  // An unknown pseudo-class spoils a plain list and :not(), but :is() drops the bad entry and
  // keeps the rest, so ":is(img, :foo)" still finds all six pictures. "img:nth-child(-n+2)" gives
  // positions 2 and 1, hence c, d, h and i. With "of .pic" only the matching siblings are counted:
  // f is the first .pic in its div, so "2 of .pic" finds nothing. Attribute values compare with
  // case unless the i flag is given, as the three logo cases show.
  const std::vector<TCase> cases = {
      {"img", "c d f h i j"},
      {"#c", "c"},
      {".pic", "c f"},
      {".pic.hero", "c"},
      {"div img", "c d f"},
      {"div > img", "d f"},
      {"p > img", "c"},
      {"#b img", "c"},
      {"img + span", "e"},
      {"img ~ img", "f i j"},
      {"span + img", "f"},
      {"img:first-child", "c h"},
      {"img:last-child", "c f j"},
      {"img:only-child", "c"},
      {"img:nth-child(2)", "d i"},
      {"img:nth-child(odd)", "c h j"},
      {"img:nth-child(2n+1)", "c h j"},
      {"img:nth-child(-n+2)", "c d h i"},
      {"img:nth-last-child(1)", "c f j"},
      {"img:first-of-type", "c d h"},
      {"img:last-of-type", "c f j"},
      {"img:nth-of-type(2)", "f i"},
      {"img:only-of-type", "c"},
      {"img:nth-child(2 of .pic)", ""},
      {"[alt]", "c"},
      {"[alt=logo]", ""},
      {"[alt=logo i]", "c"},
      {"[alt=Logo]", "c"},
      {"[data-k~=two]", "c"},
      {"[data-k^=on]", "c"},
      {"[data-k$=wo]", "c"},
      {"[data-k*=e t]", nullptr},
      {"[lang|=en] img", "h i j"},
      {":not(.pic)", "a b d e g h i j"},
      {"img:not(.pic)", "d h i j"},
      {"img:is(#c, #d)", "c d"},
      {"img:where(.hero)", "c"},
      {":root img", "c d f h i j"},
      {"img:empty", "c d f h i j"},
      {"img:hover", ""},
      {"img::before", ""},
      {"img:before", ""},
      {"img, :foo", nullptr},
      {"img:foo", nullptr},
      {":is(img, :foo)", "c d f h i j"},
      {"img:not(:foo)", nullptr},
      {"DIV IMG", "c d f"},
      {"*", "a b c d e f g h i j"},
      {"div *", "b c d e f"},
      {"section > :nth-child(3)", "j"},
      {"img:has(span)", ""},
      {"div:has(> span) > img", "d f"},
      {"img:nth-child( 2n + 1 )", "c h j"},
      {"img:nth-child(n)", "c d f h i j"},
      {"img:nth-child(0n+3)", "j"},
      {"section img:nth-last-of-type(2)", "i"},
      {".x.y img", "c d f"},
      {".x .y img", ""},
      {"#a#a img", "c d f"},
      {"img[class]", "c f"},
      {"img:dir(ltr)", "c d f h i j"},
      {"img:lang(en)", "h i j"},
      {"img:nth-child(even of .pic)", ""},
      {"body img", "c d f h i j"},
      {"html > body > div > p > img", "c"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selector);
    const std::optional<pages::TSelectorList> list = pages::TSelectorList::Parse(c.Selector);
    // This has to be an ASSERT: if a selector expected to fail were parsed, the comparison at the
    // end would build on a null Ids. It also ends the whole test, so later cases do not run after
    // a mismatch here.
    ASSERT_EQ(list.has_value(), c.Ids != nullptr);
    if (!list) continue;
    std::string ids;
    // Ids are collected in index order and expected in page order, so the tree has to store its
    // nodes in page order. Elements without an id, such as html and body, are passed over, which
    // is why "*" lists just a to j.
    for (size_t node = 0; node < tree.size(); ++node) {
      const std::string* id = tree[node].Attribute("id");
      if (id == nullptr || !list->Match(tree, static_cast<int>(node))) continue;
      ids += (ids.empty() ? "" : " ") + *id;
    }
    EXPECT_EQ(ids, c.Ids);
  }
}

// Competing declarations carry different widths, 11px or 22px in the sheet and 33px in the style
// attribute, so the result shows which one won.
TEST(Css, TheDeclarationThatWinsAsInChromium) {
  struct TCase {
    const char* Css;
    const char* Style;  // the img's style attribute; nullptr: none
    // The value as it was written, not worked out: calc(10px + 12px) stays as it is and does not
    // become 22px.
    const char* Width;
  };
  // Layers work in opposite directions for normal and important declarations. With a before b, a
  // normal rule in b beats even an id selector in a, and a rule outside the layers beats both;
  // among important ones the earlier layer a wins, also over a rule outside. The style attribute
  // beats an id selector, loses to an important rule in the sheet, and wins again when it is
  // important itself. Width and inline-size compete as one property, so the later of the two
  // counts.
  const std::vector<TCase> cases = {
      {"#c{width:11px} img{width:22px}", nullptr, "11px"},
      {"img{width:11px} img{width:22px}", nullptr, "22px"},
      {"img{width:11px !important} #c{width:22px}", nullptr, "11px"},
      {"@layer a{#c{width:11px}} img{width:22px}", nullptr, "22px"},
      {"@layer a, b; @layer b{img{width:11px}} @layer a{#c{width:22px}}", nullptr, "11px"},
      {"@layer a{img{width:11px!important}} @layer b{img{width:22px!important}}", nullptr, "11px"},
      {"@layer a{img{width:11px!important}} img{width:22px!important}", nullptr, "11px"},
      {"#c{width:11px}", "width:33px", "33px"},
      {"img{width:11px !important}", "width:33px", "11px"},
      {"img{width:11px !important}", "width:33px !important", "33px"},
      {"@media (max-width:500px){img{width:11px}}", nullptr, ""},
      {"@media screen and (min-width: 600px){img{width:11px}}", nullptr, "11px"},
      {"@media print{img{width:11px}}", nullptr, ""},
      {"@media not print{img{width:11px}}", nullptr, "11px"},
      {"@media only screen{img{width:11px}}", nullptr, "11px"},
      {"@media (min-width:600px){@media (max-width:700px){img{width:11px}}}", nullptr, ""},
      {"img{width:11px} @media (orientation:portrait){img{width:22px}}", nullptr, "11px"},
      {"@supports (display:grid){img{width:11px}}", nullptr, "11px"},
      {"@font-face{font-family:x} img{width:11px}", nullptr, "11px"},
      {"@import 'x.css'; img{width:11px}", nullptr, "11px"},
      {"img{content:\"}\";width:11px}", nullptr, "11px"},
      {"/* img{width:22px} */ img{width:11px}", nullptr, "11px"},
      {"img, :foo {width:11px}", nullptr, ""},
      {":is(img,:foo){width:11px}", nullptr, "11px"},
      {":where(#c){width:11px} img{width:22px}", nullptr, "22px"},
      {"div img:first-child{width:11px}", nullptr, "11px"},
      {"img{width:11px} img{width:unset}", nullptr, ""},
      {"img{inline-size:11px}", nullptr, "11px"},
      {"img{width:11px; inline-size:22px}", nullptr, "22px"},
      {"img{width:11px} img{width:22px;;}", nullptr, "22px"},
      {"img{WIDTH:11px}", nullptr, "11px"},
      {"img{width:11px !IMPORTANT} img{width:22px}", nullptr, "11px"},
      {"img{width:11px ! important} img{width:22px}", nullptr, "11px"},
      {"img{width:11px} img{width:calc(10px + 12px)}", nullptr, "calc(10px + 12px)"},
      // CSS Nesting.
      {"div{ & img{width:11px} }", nullptr, "11px"},
      {"div{ img{width:11px} }", nullptr, "11px"},
      {"p{ & img{width:11px} }", nullptr, ""},
      {"div{ width:5px; & > img{width:11px} }", nullptr, "11px"},
      {"div, p{ & img{width:11px} }", nullptr, "11px"},
      {"img{ &:hover{width:11px} width:22px }", nullptr, "22px"},
      {"div{ & img{ &#c{width:11px} } }", nullptr, "11px"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Css);
    // The picture is the only child of a div and there is no p, which the :first-child and nesting
    // cases rely on. The strings go in unescaped: Css must not contain a closing style tag, nor
    // Style a double quote.
    const std::string page = std::string("<!DOCTYPE html><style>") + c.Css +
                             "</style><div><img id=\"c\" src=\"p.png\"" +
                             (c.Style ? std::string(" style=\"") + c.Style + "\"" : "") + "></div>";
    const pages::TPageStructure structure = pages::ReadPageStructure(View(page));
    // The lines below take the first picture node, so the test stops here if the page did not give
    // exactly one.
    ASSERT_EQ(structure.PictureNodes.size(), 1u);
    // The default context has to describe the window the media cases assume: a width of 780 passes
    // min-width:600px and fails max-width:500px and 700px, and as it exceeds the height of 437,
    // orientation:portrait fails too.
    const pages::TPageStyles styles(structure, pages::TPageContext{}, "page.html");
    const pages::TBoxStyle style = styles.StyleOf(structure.PictureNodes[0]);
    // A width of auto and no width at all both count as none, so the case with width:unset expects
    // "" whichever of the two the styles report.
    const std::string width = style.Width && style.Width->Value != "auto" ? style.Width->Value : "";
    EXPECT_EQ(width, c.Width);
  }
}

}  // namespace
}  // namespace qv::test
