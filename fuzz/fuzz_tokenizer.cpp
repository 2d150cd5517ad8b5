// The HTML tokenizer on arbitrary bytes, in each of its starting states: every tag lies inside the
// page, after the one before; its attributes lie inside it, in order; and the tag's own bytes, read
// again alone, give the same tag.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pages/html_tokenizer.h"

namespace {

using qv::pages::THtmlTag;
using qv::pages::TTokenizerState;

class TTags final : public qv::pages::THtmlTokenSink {
 public:
  std::vector<THtmlTag> Tags;
  void OnTag(const THtmlTag& tag) override { Tags.push_back(tag); }
};

bool SameTag(const THtmlTag& a, const THtmlTag& b) {
  if (a.EndTag != b.EndTag || a.Name != b.Name || a.SelfClosing != b.SelfClosing ||
      a.Attributes.size() != b.Attributes.size()) {
    return false;
  }
  for (size_t i = 0; i < a.Attributes.size(); ++i) {
    const auto &x = a.Attributes[i], &y = b.Attributes[i];
    if (x.Name != y.Name || x.Value != y.Value || x.Repeated != y.Repeated ||
        x.NameBegin - a.Begin != y.NameBegin || x.End - a.Begin != y.End) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the state the page starts in, as the tree builder may set it.
  constexpr TTokenizerState kStates[] = {TTokenizerState::Data,      TTokenizerState::Rcdata,
                                         TTokenizerState::Rawtext,   TTokenizerState::ScriptData,
                                         TTokenizerState::Plaintext, TTokenizerState::CdataSection};
  const TTokenizerState start = kStates[data[0] % 6];
  const std::span<const uint8_t> page(data + 1, size - 1);
  TTags sink;
  qv::pages::THtmlTokenizer tokenizer(page, sink);
  tokenizer.SetState(start);
  tokenizer.SetLastStartTag("title");
  tokenizer.SetCdataAllowed((data[0] & 8) != 0);
  tokenizer.Run();
  size_t after = 0;
  for (const THtmlTag& tag : sink.Tags) {
    if (tag.Begin < after || tag.End <= tag.Begin || tag.End > page.size()) std::abort();
    if (page[tag.Begin] != '<' || page[tag.End - 1] != '>') std::abort();
    size_t at = tag.Begin;
    for (const auto& a : tag.Attributes) {
      if (a.NameBegin < at || a.NameEnd < a.NameBegin || a.ValueBegin < a.NameEnd ||
          a.ValueEnd < a.ValueBegin || a.End < a.ValueEnd || a.End >= tag.End) {
        std::abort();
      }
      at = a.End;
    }
    after = tag.End;
    // The tag alone, from the data state.
    TTags again;
    qv::pages::THtmlTokenizer(page.subspan(tag.Begin, tag.End - tag.Begin), again).Run();
    if (again.Tags.size() != 1 || !SameTag(tag, again.Tags[0])) std::abort();
  }
  return 0;
}
