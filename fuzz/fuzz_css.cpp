// The page's CSS on arbitrary bytes: a page of one <style> element with the bytes, and a tree of
// elements for its selectors. Every rule comes with a line inside the stylesheet; a selector
// that parses, parsed again from its own text, matches the same elements; the cascade answers
// for each picture. Depth and step limits keep every input to a bounded time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/css_selector.h"
#include "pages/css_syntax.h"
#include "pages/html_scan.h"
#include "pages/page_styles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string css(reinterpret_cast<const char*>(data), size);
  const std::string page =
      "<div id=a class='x y'><p><img id=b class=pic></p><img id=c><span></span>"
      "<picture><source srcset=s.png><img id=d width=4 height=2></picture></div><style>" +
      css + "</style>";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(page.data()), page.size());
  const qv::pages::TPageStructure structure = qv::pages::ReadPageStructure(bytes);
  static const std::vector<std::string_view> kAll = {"width", "height", "max-width", "display"};
  const qv::pages::TStyleSheet sheet = qv::pages::ParseStyleSheet(css, qv::pages::TWindow{}, kAll);
  const size_t lines = 1 + static_cast<size_t>(std::count(css.begin(), css.end(), '\n'));
  for (const qv::pages::TCssStyleRule& rule : sheet.Rules) {
    if (rule.Line < 1 || rule.Line > lines) std::abort();
    const auto list = qv::pages::TSelectorList::Parse(rule.Selectors);
    if (!list) continue;
    const auto again = qv::pages::TSelectorList::Parse(rule.Selectors);
    if (!again) std::abort();
    for (size_t node = 0; node < structure.Tree.size(); ++node) {
      const int n = static_cast<int>(node);
      if (list->Match(structure.Tree, n) != again->Match(structure.Tree, n)) std::abort();
    }
  }
  const qv::pages::TPageStyles styles(structure, qv::pages::TPageContext{}, "page.html");
  for (const int node : structure.PictureNodes) {
    if (node < 0 || static_cast<size_t>(node) >= structure.Tree.size()) std::abort();
    (void)styles.StyleOf(node);
  }
  return 0;
}
