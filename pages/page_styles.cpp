/*
 * Gathers the CSS rules of a page and works out, for one element, which declaration wins for each
 * box property. The constructor goes through the sheets in page order, and LoadLinked and AddSheet
 * call each other to follow imports, so a rule's place in rules_ is its place in the cascade.
 * StyleOf then matches those rules against the tree. Its calls share one budget of matching steps,
 * so an element's result can depend on how much earlier calls used. The tree is held by reference
 * and must outlive the object.
 */
#include "pages/page_styles.h"

#include <algorithm>
#include <tuple>

#include "pages/media_query.h"
#include "pages/page_file.h"
#include "platform/ascii.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

// The properties read, their initial values, and where they go. The logical sizes are the
// physical ones in horizontal writing.
struct TProperty {
  std::string_view Name;
  std::string_view Initial;
  // A pointer to member, so StyleOf can fill a TBoxStyle from the table. Two names may share a
  // slot, as width and inline-size do.
  std::optional<TDeclaredValue> TBoxStyle::*Slot;
};

// A row's position is also its index in StyleOf's winners, and PropertyNames is built from these
// rows, so a new property needs a row here and a slot in TBoxStyle.
constexpr TProperty kProperties[] = {
    {"width", "auto", &TBoxStyle::Width},
    {"inline-size", "auto", &TBoxStyle::Width},
    {"min-width", "auto", &TBoxStyle::MinWidth},
    {"min-inline-size", "auto", &TBoxStyle::MinWidth},
    {"max-width", "none", &TBoxStyle::MaxWidth},
    {"max-inline-size", "none", &TBoxStyle::MaxWidth},
    {"height", "auto", &TBoxStyle::Height},
    {"block-size", "auto", &TBoxStyle::Height},
    {"min-height", "auto", &TBoxStyle::MinHeight},
    {"min-block-size", "auto", &TBoxStyle::MinHeight},
    {"max-height", "none", &TBoxStyle::MaxHeight},
    {"max-block-size", "none", &TBoxStyle::MaxHeight},
    {"aspect-ratio", "auto", &TBoxStyle::AspectRatio},
    {"box-sizing", "content-box", &TBoxStyle::BoxSizing},
    {"display", "inline", &TBoxStyle::Display},
    {"position", "static", &TBoxStyle::Position},
    {"object-fit", "fill", &TBoxStyle::ObjectFit},
    {"flex-direction", "row", &TBoxStyle::FlexDirection},
    {"align-items", "normal", &TBoxStyle::AlignItems},
    {"align-self", "auto", &TBoxStyle::AlignSelf},
};

const std::vector<std::string_view>& PropertyNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> n;
    for (const TProperty& p : kProperties) n.push_back(p.Name);
    return n;
  }();
  return names;
}

// Returns a pointer into kProperties, from which StyleOf computes the row's index; null for a name
// not in the table.
const TProperty* PropertyOf(std::string_view name) {
  for (const TProperty& p : kProperties) {
    if (p.Name == name) return &p;
  }
  return nullptr;
}

// A CSS-wide keyword as the value it stands for here: the initial value (unset and revert give
// it for these properties, which do not inherit).
std::string Normalized(const TProperty& property, std::string_view value) {
  // " UNSET " on max-width gives "none", on width "auto". Other keywords, "inherit" among them,
  // stay as they are, lowered and trimmed.
  std::string v = AsciiLowered(AsciiTrimmed(value));
  if (v == "initial" || v == "unset" || v == "revert" || v == "revert-layer") {
    return std::string(property.Initial);
  }
  return v;
}

}  // namespace

TPageStyles::TPageStyles(const TPageStructure& structure, const TPageContext& context,
                         const std::string& pagePath)
    : tree_(structure.Tree) {
  const TWindow window;
  std::vector<std::string> open;
  for (const TPageStyleSheet& sheet : structure.StyleSheets) {
    // Tested before loading, so a sheet for other media is neither read nor reported as unread.
    if (!MediaQueryListMatches(sheet.Media, window)) continue;
    if (sheet.Linked) {
      // For a linked sheet Text is its URL. The media argument is empty because the link's own
      // media was weighed just above.
      LoadLinked(std::string(AsciiTrimmed(sheet.Text)), {}, context, 0, open, sheet.Line);
    } else {
      // A <style> element keeps the page's context, so its imports resolve as the page's own URLs
      // do, and its first line number is passed on so that rules can be placed in the page.
      AddSheet(ParseStyleSheet(sheet.Text, window, PropertyNames(), sheet.Line), pagePath, context,
               0, open, sheet.Line);
    }
  }
}

void TPageStyles::LoadLinked(const std::string& url, const std::string& media,
                             const TPageContext& context, int depth, std::vector<std::string>& open,
                             unsigned pageLine) {
  const TWindow window;
  // The page's own links are at depth 0 and each import adds one, so sheets down to depth 8 are
  // loaded and deeper ones are left out without a note.
  if (!MediaQueryListMatches(media, window) || depth > 8) return;
  TPictureRef ref;
  ResolveUrl(url, context, ref);
  std::string text;
  // A data: sheet has no path, so its URL stands as the file name in its rules.
  std::string file = url;
  TPageContext sheetContext = context;
  sheetContext.BaseHref.reset();  // a stylesheet's URLs start at the stylesheet
  if (ref.Kind == TPictureRef::TKind::Remote) {
    // The line noted is the page's, even when the URL stands in an imported sheet.
    notRead_.emplace_back(url + " (remote, not fetched)", pageLine);
    return;
  }
  if (ref.Kind == TPictureRef::TKind::Data) {
    text.assign(ref.Bytes.begin(), ref.Bytes.end());
  } else if (ref.Kind == TPictureRef::TKind::File) {
    // open holds only the chain of sheets now being loaded. A sheet imported by two others is
    // therefore read twice, which keeps its later copy's place in the order.
    if (std::find(open.begin(), open.end(), ref.Path) != open.end()) return;  // an @import loop
    if (ReadPage(ref.Path, text)) {
      notRead_.emplace_back(url + " (not found or not readable)", pageLine);
      return;
    }
    file = ref.Path;
    // An import of "base.css" in css/main.css is thus looked for in css/. A data: sheet keeps the
    // folder it was given.
    sheetContext.PageFolder = std::string(ParentFolder(ref.Path));
  } else {
    return;
  }
  // Pushed before AddSheet, which may come back here for the imports, and popped after it; the
  // early returns all lie above, so the two stay paired.
  open.push_back(file);
  AddSheet(ParseStyleSheet(text, window, PropertyNames()), file, sheetContext, depth, open,
           pageLine);
  open.pop_back();
}

void TPageStyles::AddSheet(const TStyleSheet& sheet, const std::string& file,
                           const TPageContext& context, int depth, std::vector<std::string>& open,
                           unsigned pageLine) {
  // An imported sheet's rules come before those of the sheet that imports it.
  for (const TCssImport& import : sheet.Imports) {
    LoadLinked(import.Url, import.Media, context, depth + 1, open, pageLine);
  }
  for (const TCssStyleRule& rule : sheet.Rules) {
    std::optional<TSelectorList> selectors = TSelectorList::Parse(rule.Selectors);
    if (!selectors) continue;  // an invalid selector drops its rule
    rules_.push_back(
        {std::move(*selectors), rule.Selectors, rule.Declarations, file, rule.Line, rule.Layer});
  }
}

// Finds one winner for each row of kProperties, then merges rows that share a slot. The node must
// be a valid index into the tree.
TBoxStyle TPageStyles::StyleOf(int node) const {
  // Normal declarations: a later layer, then no layer, wins; important ones the other way
  // round, and win over all normal ones. Then the style attribute, specificity and order.
  using TRank = std::tuple<bool, int, bool, TSpecificity, size_t>;
  struct TWinner {
    TRank Rank;
    TDeclaredValue Value;
  };
  std::vector<std::optional<TWinner>> winners(std::size(kProperties));
  const auto offer = [&](const TCssDeclaration& d, TRank rank, const std::string& selector,
                         const std::string& file, size_t line) {
    const TProperty* property = PropertyOf(d.Property);
    if (property == nullptr) return;
    const auto slot = static_cast<size_t>(property - kProperties);
    std::optional<TWinner>& w = winners[slot];
    // Equal ranks go to the later offer: in "width: 10px; width: 20px" both carry the same rule
    // index, and 20px wins.
    if (!w || rank >= w->Rank) {
      w = TWinner{rank, {Normalized(*property, d.Value), selector, file, line}};
    }
  };
  for (size_t i = 0; i < rules_.size(); ++i) {
    const TRule& rule = rules_[i];
    // Matching draws on budget_, which is mutable so that this const method can spend it.
    const std::optional<TSpecificity> specificity = rule.Selectors.Match(tree_, node, &budget_);
    if (!specificity) continue;
    for (const TCssDeclaration& d : rule.Declarations) {
      // Negating the layer turns the order round for important declarations: of layers 1 and 2,
      // the normal one in 2 wins, but the important one in 1, since -1 is above -2.
      offer(d, {d.Important, d.Important ? -rule.Layer : rule.Layer, false, *specificity, i},
            rule.SelectorText, rule.File, rule.Line);
    }
  }
  if (const std::string* style = tree_[static_cast<size_t>(node)].Attribute("style")) {
    for (const TCssDeclaration& d : ParseDeclarations(*style, PropertyNames())) {
      offer(d, {d.Important, d.Important ? -kNoLayer : kNoLayer, true, 0, rules_.size()},
            "style attribute", "", 0);
    }
  }
  // A logical and a physical name of one property: the later winner of the two slots counts.
  TBoxStyle style;
  for (size_t i = 0; i < std::size(kProperties); ++i) {
    // The slot stays empty, which tells the caller that no declaration applies.
    if (!winners[i]) continue;
    std::optional<TDeclaredValue>& slot = style.*(kProperties[i].Slot);
    bool better = true;
    // Only earlier rows need a look, since a later row that wins overwrites the slot. With width
    // from rule 5 and inline-size from rule 3, all else equal, width has filled the slot and
    // inline-size is held back; with the rules swapped, inline-size replaces it.
    for (size_t j = 0; j < i; ++j) {
      if (kProperties[j].Slot == kProperties[i].Slot && winners[j] &&
          winners[j]->Rank > winners[i]->Rank) {
        better = false;
      }
    }
    if (better) slot = winners[i]->Value;
  }
  return style;
}

}  // namespace qv::pages
