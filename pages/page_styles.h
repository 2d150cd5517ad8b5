#pragma once

// The page's CSS as far as it decides the box of a picture: the cascade of the box properties
// over the page's <style> elements, its local stylesheets (<link rel=stylesheet> and @import,
// relative or root-relative; remote ones are not fetched) and style attributes, with media
// queries weighed for Chromium's headless window (css_window.h).
#include <optional>
#include <string>
#include <vector>

#include "pages/css_selector.h"
#include "pages/css_syntax.h"
#include "pages/html_scan.h"
#include "pages/picture_ref.h"

namespace qv::pages {

// A declared value and where it comes from.
struct TDeclaredValue {
  std::string Value;     // lower case; "initial", "unset" and "revert" are "auto"
  std::string Selector;  // the rule's selectors, or "style attribute"
  std::string File;      // the page or the stylesheet
  size_t Line = 0;
};

// What the cascade gives an element for the properties that decide a picture's box; nothing
// where no declaration applies (the width and height attributes, or the initial value, then).
struct TBoxStyle {
  std::optional<TDeclaredValue> Width, MinWidth, MaxWidth, Height, MinHeight, MaxHeight,
      AspectRatio, BoxSizing, Display, Position, ObjectFit, FlexDirection, AlignItems, AlignSelf;
};

class TPageStyles {
 public:
  // Reads the stylesheets the structure names; pagePath is the page's file for messages.
  TPageStyles(const TPageStructure& structure, const TPageContext& context,
              const std::string& pagePath);

  // The cascaded box properties of a tree node.
  TBoxStyle StyleOf(int node) const;
  // Whether matching took the page's whole budget of steps (a pathological stylesheet over a
  // deep page): the elements after that are judged without the rules.
  bool Exhausted() const { return budget_ == 0; }
  const TDomTree& Tree() const { return tree_; }
  // The stylesheets that could not be read, each "URL (why)" with the page's line that leads
  // to it.
  const std::vector<std::pair<std::string, unsigned>>& NotRead() const { return notRead_; }

 private:
  struct TRule {
    TSelectorList Selectors;
    std::string SelectorText;
    std::vector<TCssDeclaration> Declarations;
    std::string File;
    size_t Line = 0;
    int Layer = kNoLayer;
  };
  void AddSheet(const TStyleSheet& sheet, const std::string& file, const TPageContext& context,
                int depth, std::vector<std::string>& open, unsigned pageLine);
  void LoadLinked(const std::string& url, const std::string& media, const TPageContext& context,
                  int depth, std::vector<std::string>& open, unsigned pageLine);

  const TDomTree& tree_;
  // Matching steps the page has left: about a second of work.
  mutable size_t budget_ = 200'000'000;
  std::vector<TRule> rules_;
  std::vector<std::pair<std::string, unsigned>> notRead_;
};

}  // namespace qv::pages
