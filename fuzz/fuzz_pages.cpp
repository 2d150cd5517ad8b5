// The page fixer on arbitrary page bytes, every picture measured as 12 x 8: the edits lie inside
// the page, in order and apart; the bytes outside them are the input's; and the fixed page
// parses to the same document but for the width and height of its picture elements.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "pages/html_scan.h"
#include "pages/page_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> page(data, size);
  const qv::pages::TPageContext context{"", ".", std::nullopt};
  const auto measure = [](const qv::pages::TPictureRef&) {
    qv::web::TBrowserSize twelveByEight;
    twelveByEight.Format = "png";
    twelveByEight.Width = 12;
    twelveByEight.Height = 8;
    return twelveByEight;
  };
  const qv::pages::TPageResult result = qv::pages::CheckPage(page, context, measure);
  size_t end = 0;
  for (const qv::pages::TEdit& e : result.Edits) {
    if (e.At < end || e.At + e.Removed > size) std::abort();
    // Only what a size is written with.
    for (const char c : e.Text) {
      if (c == '<' || c == '>' || c == '&' || c == '\0') std::abort();
    }
    end = e.At + e.Removed;
  }
  const std::string fixed = qv::pages::ApplyEdits(page, result.Edits);
  // The bytes outside the edits, walked edit by edit.
  size_t in = 0, out = 0;
  for (const qv::pages::TEdit& e : result.Edits) {
    if (fixed.compare(out, e.At - in, reinterpret_cast<const char*>(data) + in, e.At - in) != 0) {
      std::abort();
    }
    out += e.At - in + e.Text.size();
    in = e.At + e.Removed;
  }
  if (fixed.compare(out, std::string::npos, reinterpret_cast<const char*>(data) + in, size - in) !=
      0) {
    std::abort();
  }
  if (!result.Edits.empty()) {
    const std::span<const uint8_t> after(reinterpret_cast<const uint8_t*>(fixed.data()),
                                         fixed.size());
    if (qv::pages::DomOutline(page) != qv::pages::DomOutline(after)) std::abort();
  }
  return 0;
}
