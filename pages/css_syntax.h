#pragma once

// A stylesheet read as CSS Syntax Level 3 reads it, as far as the boxes of pictures need: its
// style rules with their declarations, its @import rules, @media weighed on the window, @layer
// order, @supports and @container taken as holding. Comments, strings, escapes and nested blocks
// are kept apart, so that a brace or semicolon inside them ends nothing.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pages/css_window.h"

namespace qv::pages {

struct TCssDeclaration {
  std::string Property;  // lower case
  std::string Value;     // comments dropped, white space trimmed, !important taken off
  bool Important = false;
};

struct TCssStyleRule {
  std::string Selectors;  // the prelude as written, comments dropped
  std::vector<TCssDeclaration> Declarations;
  size_t Line = 1;  // of the rule's first byte in its file
  // The cascade layer: rules of a later layer win; rules in no layer win over all layers.
  int Layer = 0;
};

struct TCssImport {
  std::string Url;
  std::string Media;  // the query list after the URL; empty: all
  size_t Line = 1;
};

struct TStyleSheet {
  std::vector<TCssStyleRule> Rules;
  std::vector<TCssImport> Imports;
};

// The rules of a stylesheet whose text begins at line firstLine of its file. Only declarations
// of the properties wanted are kept (each given in lower case; none given: all), and rules with
// none are dropped.
inline constexpr int kNoLayer = 1 << 30;
TStyleSheet ParseStyleSheet(std::string_view css, const TWindow& window,
                            const std::vector<std::string_view>& properties, size_t firstLine = 1);

// The declarations of a style attribute.
std::vector<TCssDeclaration> ParseDeclarations(std::string_view block,
                                               const std::vector<std::string_view>& properties);

}  // namespace qv::pages
