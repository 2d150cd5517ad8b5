// The page fixer on arbitrary page bytes, every picture measured as 12 x 8: the edits lie inside
// the page, in order and apart; the bytes outside them are the input's; the fixed page reads to the
// same tokens but for the width and height of its picture elements, in our tree builder's view
// and, for pages it reads as a browser does, in libgumbo's.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "gumbo_outline.h"
#include "pages/html_scan.h"
#include "pages/html_tokenizer.h"
#include "pages/page_check.h"

namespace {

class TRepeatedNames final : public qv::pages::THtmlTokenSink {
 public:
  bool Found = false;
  void OnTag(const qv::pages::THtmlTag& tag) override {
    for (const qv::pages::THtmlAttribute& a : tag.Attributes) Found = Found || a.Repeated;
  }
};

// What libgumbo reads differently from a browser, so that its outline is no oracle there: bytes it
// replaces (controls, NUL, bytes above ASCII, which may be no UTF-8) and repeated attribute names
// (it runs the names after a dropped repeat into it).
bool GumboReadsItAsABrowser(std::span<const uint8_t> page) {
  for (const uint8_t b : page) {
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r') || b >= 0x7F) return false;
  }
  TRepeatedNames repeats;
  qv::pages::THtmlTokenizer(page, repeats).Run();
  return !repeats.Found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> page(data, size);
  qv::pages::TPageContext context;
  context.Root = ".";
  const auto measure = [](const qv::pages::TPictureRef&) {
    qv::web::TBrowserSize twelveByEight;
    twelveByEight.Format = qv::web::TPictureFormat::Png;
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
    if (qv::pages::PageOutline(page) != qv::pages::PageOutline(after)) std::abort();
    if (GumboReadsItAsABrowser(page) &&
        qv::fuzz::GumboOutline(page) != qv::fuzz::GumboOutline(after)) {
      std::abort();
    }
  }
  return 0;
}
