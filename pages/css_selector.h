#pragma once

// Selectors Level 4 as far as a page's static tree answers them: type, universal, id, class and
// attribute selectors, the four combinators, the structural pseudo-classes (:first-child,
// :nth-child(An+B of S), :nth-of-type, ...), :not(), :is(), :where() (forgiving), :has(), :lang()
// and :root. What depends on the user or the time (:hover, :focus, :checked, :target, ...) and
// pseudo-elements never match, so a rule under them does not count for a picture's box; an
// unknown pseudo-class makes the selector invalid, and with it the rule, as in Chromium.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::pages {

// The elements of a page as a tree: what selectors ask of them.
struct TDomNode {
  std::string Name;  // HTML names lower case
  std::vector<std::pair<std::string, std::string>> Attributes;
  int Parent = -1, Previous = -1, Next = -1, FirstChild = -1;  // indices; -1: none
  bool HasChildren = false;

  const std::string* Attribute(std::string_view name) const;
};
using TDomTree = std::vector<TDomNode>;

// (ids, classes and the like, types) in one number that orders as specificity does.
using TSpecificity = uint32_t;

// CSS Syntax's An+B (:nth-child(2n+1)): A and B, or nothing when the text is none.
std::optional<std::pair<int, int>> ParseAnPlusB(std::string_view text);

class TSelectorList {
 public:
  // Nothing when the text is no valid selector list (its rule is then dropped).
  static std::optional<TSelectorList> Parse(std::string_view text);
  // The specificity of the most specific of the list's selectors that matches the node.
  // budget, when given, is the steps a page has left for matching; each match takes its steps
  // from it, and none is taken once it is spent (the answer is then no match).
  std::optional<TSpecificity> Match(const TDomTree& tree, int node, size_t* budget = nullptr) const;

  TSelectorList();
  TSelectorList(TSelectorList&&) noexcept;
  TSelectorList& operator=(TSelectorList&&) noexcept;
  ~TSelectorList();

  struct TComplex;
  struct TMemo;

 private:
  std::vector<TComplex> selectors_;
  // What matching learnt of the tree (which compounds match at which nodes), kept from one
  // element to the next of the same tree: a deep page's pictures cost its depth once.
  mutable std::unique_ptr<TMemo> memo_;
  mutable const TDomTree* memoTree_ = nullptr;
};

}  // namespace qv::pages
