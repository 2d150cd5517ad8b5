/*
 * Parses a CSS selector list and matches it against a node of a flat tree, whose links are indices
 * with a negative one for none. Parse runs a recursive-descent parser, stores each top-level
 * selector's specificity and numbers all selectors, nested ones too. Match tries each selector
 * from its last compound leftwards and answers with the highest specificity that matched. What it
 * learns about surrounding nodes stays in a memo keyed by those numbers, so a tree must not change
 * between calls. Step counts bound the work of one call and feed the caller's budget.
 */
#include "pages/css_selector.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "pages/css_value.h"
#include "platform/ascii.h"
#include "platform/utf8.h"

namespace qv::pages {

// A null answer means the attribute is absent; an empty value still gives a pointer. Names are
// compared exactly, and the parser lowers attribute names, so the tree has to hold them in lower
// case.
const std::string* TDomNode::Attribute(std::string_view name) const {
  for (const auto& [n, v] : Attributes) {
    if (n == name) return &v;
  }
  return nullptr;
}

namespace {

// The three counts share one integer, so comparing integers compares ids first, then classes, then
// types. "#a .b p" is 1048576 + 1024 + 1. This holds while each lower count stays below 1024.
constexpr TSpecificity kId = 1 << 20, kClass = 1 << 10, kType = 1;

enum class TSimpleKind {
  Type,
  Id,
  Class,
  Attribute,
  Root,
  Empty,
  Nth,     // :nth-child and its kin
  Not,     // :not(list)
  Is,      // :is(list), :matches(), :-webkit-any()
  Where,   // :where(list): no specificity
  Has,     // :has(relative list)
  Lang,    // :lang(range)
  Never,   // what a static page never is (:hover, :checked, a pseudo-element, ...)
  Always,  // what it always is (:defined, :dir(ltr), ...)
};

}  // namespace

// A selector such as "ul > li a": its compounds in source order, each with the combinator to its
// left. The type is recursive, because simple selectors like :not() hold whole selectors of their
// own.
struct TSelectorList::TComplex {
  struct TSimple {
    TSimpleKind Kind = TSimpleKind::Type;
    std::string Name;   // type, id, class, attribute
    std::string Value;  // attribute value
    char Op = 0;        // 0: [name] alone; '=', '~', '|', '^', '$', '*'
    bool IgnoreCase = false;
    // The position must be A*n + B for some n from 0 up: "2n+1" is A 2, B 1, and :first-child is A
    // 0, B 1.
    int A = 0, B = 0;  // An+B
    bool OfType = false, FromEnd = false;
    bool Only = false;            // :only-child, :only-of-type: first and last at once
    std::vector<TComplex> Inner;  // :not, :is, :where, :nth-child(... of S)
  };
  struct TCompound {
    std::vector<TSimple> Simples;
    char Combinator = 0;  // how it stands to the compound before it: ' ', '>', '+', '~'
  };
  std::vector<TCompound> Compounds;
  TSpecificity Specificity = 0;
  uint32_t Id = 0;  // unique within its list, nested selectors too: the memo's key
};

namespace {

using TComplex = TSelectorList::TComplex;

// A match in progress: the tree, and the steps taken (a selector of many descendant
// combinators over a deep tree is given up, as not matching, after kMaxSteps).
struct TMatch {
  const TDomTree& Tree;
  // Raised by MatchesComplex and compared with kMaxSteps; nested selectors add to the same count.
  size_t Steps = 0;
  // (complex, compound, node) already found not to match: each is weighed once, so that
  // combinators over a deep tree cost its depth times the compounds, not more.
  std::unordered_set<uint64_t>& Failed;
  // (complex, compound, node): whether the node or one of its ancestors matches the compounds up
  // to that one; found once a walk up passes the node.
  std::unordered_map<uint64_t, bool>& AncestorOrSelf;
};

// A state's exact key: the complex's id, the compound, the node.
uint64_t StateKey(const TSelectorList::TComplex& complex, int node, size_t compound) {
  // The id takes the bits from 40, the compound eight bits from 32, the node the low 32: id 2,
  // compound 1, node 5 give 0x20100000005. Keys stay distinct because Parse keeps ids below 2^24
  // and the parser allows at most 255 compounds.
  return (uint64_t{complex.Id} << 40) | (uint64_t{std::min<size_t>(compound, 255)} << 32) |
         static_cast<uint32_t>(node);
}
constexpr size_t kMaxSteps = 200000;

// The node must not be negative: the cast would turn -1 into a huge index. Walks therefore test
// each link before coming here.
const TDomNode& At(const TMatch& match, int node) {
  return match.Tree[static_cast<size_t>(node)];
}
using TSimple = TComplex::TSimple;

// A cursor over borrowed text. A method that returns false has found an invalid selector and may
// leave the cursor anywhere, so the parse is given up. The argument of a functional pseudo-class
// gets a parser of its own, one level deeper.
class TSelectorParser {
 public:
  explicit TSelectorParser(std::string_view text, int depth = 0) : text_(text), depth_(depth) {}

  // Selectors nested deeper than this (:not(:not(...))) are no valid selectors, so that no
  // stylesheet can exhaust the stack.
  static constexpr int kMaxDepth = 32;

  // A list of complex selectors up to the end, or up to a ')' when nested.
  bool List(std::vector<TComplex>& out, bool nested) {
    // Each round needs a selector, so an empty text and a trailing comma ("a,") are both invalid.
    for (;;) {
      TComplex complex;
      if (!Complex(complex)) return false;
      out.push_back(std::move(complex));
      SkipSpace();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (nested) return at_ < text_.size() && text_[at_] == ')';
      return at_ == text_.size();
    }
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() && IsAsciiWhitespace(text_[at_])) ++at_;
  }

  // Bytes from 0x80 up count as name characters, so UTF-8 names pass through whole.
  static bool IsNameChar(char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  // An identifier with its escapes resolved (a hex escape by its code point in UTF-8).
  std::string Name() {
    // Returns an empty text when no name starts at the cursor; callers that need a name test for
    // it. A backslash at the very end of the text ends the name.
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\\' && at_ + 1 < text_.size()) {
        ++at_;
        size_t hex = 0;
        uint32_t code = 0;
        while (hex < 6 && at_ < text_.size() && AsciiHexValue(text_[at_]) >= 0) {
          code = code * 16 + static_cast<uint32_t>(AsciiHexValue(text_[at_]));
          ++at_;
          ++hex;
        }
        if (hex > 0) {
          // One white space ends a hex escape and belongs to it: "\31 23" is the name "123".
          if (at_ < text_.size() && IsAsciiWhitespace(text_[at_])) ++at_;
          // Zero and numbers beyond Unicode's range become the replacement character.
          AppendUtf8(out, code == 0 || code > 0x10FFFF ? 0xFFFD : code);
        } else {
          // Any other escaped character stands for itself: "sm\:w" is the name "sm:w".
          out += text_[at_++];
        }
      } else if (IsNameChar(c)) {
        out += c;
        ++at_;
      } else {
        break;
      }
    }
    return out;
  }

  bool Complex(TComplex& out) {
    SkipSpace();
    char combinator = 0;
    for (;;) {
      TComplex::TCompound compound;
      compound.Combinator = combinator;
      if (!Compound(compound)) return false;
      out.Compounds.push_back(std::move(compound));
      // Keeps compound indices within the eight bits that StateKey has for them.
      if (out.Compounds.size() > 255) return false;  // beyond what any stylesheet writes
      // Remembering the position tells a descendant combinator from an error: in "a b" the cursor
      // has moved over a space, in "a!b" it has not.
      const size_t before = at_;
      SkipSpace();
      // Tested before the combinators, so that white space at the end is not taken for one. After
      // a real combinator the loop demands another compound, which makes "a >" invalid.
      if (at_ == text_.size() || text_[at_] == ',' || text_[at_] == ')') return true;
      if (text_[at_] == '>' || text_[at_] == '+' || text_[at_] == '~') {
        combinator = text_[at_++];
        SkipSpace();
      } else if (at_ > before) {
        combinator = ' ';
      } else {
        return false;
      }
    }
  }

  bool Compound(TComplex::TCompound& out) {
    const size_t start = at_;
    // '*' adds no simple selector. A compound with none matches every element and weighs nothing,
    // just as '*' should.
    if (at_ < text_.size() && text_[at_] == '*') {
      ++at_;
      if (at_ < text_.size() && text_[at_] == '|') ++at_;  // *|name: any namespace
    }
    if (at_ < text_.size() && (IsNameChar(text_[at_]) || text_[at_] == '\\')) {
      TSimple type;
      type.Kind = TSimpleKind::Type;
      // Type names are lowered here, while ids and classes below keep their case.
      type.Name = AsciiLowered(Name());
      out.Simples.push_back(std::move(type));
    }
    while (at_ < text_.size()) {
      const char c = text_[at_];
      TSimple simple;
      if (c == '#' || c == '.') {
        ++at_;
        simple.Kind = c == '#' ? TSimpleKind::Id : TSimpleKind::Class;
        simple.Name = Name();
        if (simple.Name.empty()) return false;
      } else if (c == '[') {
        ++at_;
        if (!Attribute(simple)) return false;
      } else if (c == ':') {
        if (!Pseudo(simple)) return false;
      } else {
        break;
      }
      out.Simples.push_back(std::move(simple));
    }
    // Compares positions rather than counting simples, since "*" alone is valid and leaves the
    // list empty.
    return at_ > start;
  }

  bool Attribute(TSimple& out) {
    out.Kind = TSimpleKind::Attribute;
    SkipSpace();
    out.Name = AsciiLowered(Name());
    if (out.Name.empty()) return false;
    SkipSpace();
    // Op stays 0, which asks only that the attribute be there.
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return true;
    }
    if (at_ >= text_.size()) return false;
    if (text_[at_] == '=') {
      out.Op = '=';
      // A plain '=' is one character; the other operators are a sign followed by '=', so both are
      // skipped at once.
      ++at_;
    } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '=' &&
               std::string_view("~|^$*").find(text_[at_]) != std::string_view::npos) {
      out.Op = text_[at_];
      at_ += 2;
    } else {
      return false;
    }
    SkipSpace();
    if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
      const char quote = text_[at_++];
      while (at_ < text_.size() && text_[at_] != quote) {
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        out.Value += text_[at_++];
      }
      if (at_ >= text_.size()) return false;
      ++at_;
    } else {
      out.Value = Name();
    }
    SkipSpace();
    if (at_ < text_.size() &&
        (text_[at_] == 'i' || text_[at_] == 'I' || text_[at_] == 's' || text_[at_] == 'S')) {
      // An 's' flag is accepted as well and leaves the comparison exact.
      out.IgnoreCase = AsciiLower(text_[at_]) == 'i';
      ++at_;
      SkipSpace();
    }
    if (at_ >= text_.size() || text_[at_] != ']') return false;
    ++at_;
    return true;
  }

  // The argument of a functional pseudo-class up to its ')'.
  std::string_view Argument() {
    // Counts nested parentheses, so for ":not(:is(a))" the argument is ":is(a)". The cursor is
    // left on the closing ')' or, if that is absent, at the end, which callers treat as invalid.
    int depth = 1;
    const size_t start = at_;
    while (at_ < text_.size()) {
      if (text_[at_] == '(') ++depth;
      if (text_[at_] == ')' && --depth == 0) break;
      ++at_;
    }
    return text_.substr(start, at_ - start);
  }

  bool Pseudo(TSimple& out) {
    ++at_;
    if (at_ < text_.size() && text_[at_] == ':') {
      ++at_;
      Name();
      if (at_ < text_.size() && text_[at_] == '(') {
        ++at_;
        Argument();
        if (at_ >= text_.size()) return false;
        ++at_;
      }
      out.Kind = TSimpleKind::Never;  // a pseudo-element is not the element
      // The name is only a marker: SpecificityOf weighs "::" as a type instead of a class. The
      // pseudo-element's own name and argument have been read past and dropped.
      out.Name = "::";
      return true;
    }
    const std::string name = AsciiLowered(Name());
    if (name.empty()) return false;
    if (at_ < text_.size() && text_[at_] == '(') {
      ++at_;
      const std::string_view argument = Argument();
      if (at_ >= text_.size()) return false;
      ++at_;
      if (name == "not") {
        out.Kind = TSimpleKind::Not;
        // Tested before another parser is made, so that recursion stops at kMaxDepth.
        if (depth_ >= kMaxDepth) return false;
        TSelectorParser inner(argument, depth_ + 1);
        // Not forgiving: one invalid selector in the argument makes the whole list invalid.
        return inner.List(out.Inner, false);
      }
      if (name == "is" || name == "where" || name == "matches" || name == "-webkit-any") {
        // A forgiving list: its invalid selectors are dropped.
        out.Kind = name == "where" ? TSimpleKind::Where : TSimpleKind::Is;
        for (const std::string_view piece : SplitAtTopLevelCommas(argument)) {
          if (depth_ >= kMaxDepth) return false;
          TSelectorParser inner(piece, depth_ + 1);
          std::vector<TComplex> one;
          // A piece has no top-level comma, so it yields one selector at most. If all pieces are
          // dropped, Inner stays empty and the pseudo-class matches nothing.
          if (inner.List(one, false)) out.Inner.push_back(std::move(one.front()));
        }
        return true;
      }
      if (name == "has") {
        // Relative selectors: a leading combinator, a descendant one by default.
        out.Kind = TSimpleKind::Has;
        for (const std::string_view piece : SplitAtTopLevelCommas(argument)) {
          std::string_view relative = AsciiTrimmed(piece);
          char combinator = ' ';
          if (!relative.empty() &&
              std::string_view(">+~").find(relative[0]) != std::string_view::npos) {
            combinator = relative[0];
            relative.remove_prefix(1);
          }
          if (depth_ >= kMaxDepth) return false;
          TSelectorParser inner(relative, depth_ + 1);
          std::vector<TComplex> one;
          // Stricter than :is(): a single bad piece rejects the selector.
          if (!inner.List(one, false) || one.size() != 1) return false;
          // The first compound normally has no combinator. Here it carries the relation to the
          // :has() element, which HasMatches reads; ordinary matching stops at compound 0 before
          // looking at it.
          one.front().Compounds.front().Combinator = combinator;
          out.Inner.push_back(std::move(one.front()));
        }
        return !out.Inner.empty();
      }
      if (name == "lang") {
        out.Kind = TSimpleKind::Lang;
        std::string_view range = AsciiTrimmed(argument);
        if (range.size() >= 2 && (range.front() == '"' || range.front() == '\'')) {
          range = range.substr(1, range.size() - 2);
        }
        out.Value = AsciiLowered(range);
        return !out.Value.empty();
      }
      if (name.starts_with("nth-")) {
        out.Kind = TSimpleKind::Nth;
        out.OfType = name.ends_with("of-type");
        out.FromEnd = name.starts_with("nth-last-");
        // Admits the four known names alone; others that begin with "nth-" are invalid.
        if (name != "nth-child" && name != "nth-last-child" && name != "nth-of-type" &&
            name != "nth-last-of-type") {
          return false;
        }
        return NthArgument(argument, out);
      }
      if (name == "dir") {
        // The page is taken to run left to right, so only "ltr" matches.
        out.Kind = AsciiLowered(AsciiTrimmed(argument)) == "ltr" ? TSimpleKind::Always
                                                                 : TSimpleKind::Never;
        return true;
      }
      if (name == "host" || name == "host-context" || name == "state") {
        out.Kind = TSimpleKind::Never;  // no shadow trees here
        return true;
      }
      return false;
    }
    struct TStructural {
      std::string_view Name;
      bool OfType, FromEnd, Only;
    };
    // These are shorthands for position 1: :last-child is :nth-last-child(1). The two "only" forms
    // are tested from both ends.
    static constexpr TStructural kStructural[] = {
        {"first-child", false, false, false},  {"last-child", false, true, false},
        {"first-of-type", true, false, false}, {"last-of-type", true, true, false},
        {"only-child", false, false, true},    {"only-of-type", true, false, true},
    };
    for (const TStructural& s : kStructural) {
      if (name != s.Name) continue;
      out.Kind = TSimpleKind::Nth;
      out.A = 0;
      out.B = 1;
      out.OfType = s.OfType;
      out.FromEnd = s.FromEnd;
      out.Only = s.Only;
      return true;
    }
    if (name == "root" || name == "empty") {
      out.Kind = name == "root" ? TSimpleKind::Root : TSimpleKind::Empty;
      return true;
    }
    if (name == "defined" || name == "scope") {
      out.Kind = TSimpleKind::Always;
      return true;
    }
    // What the user does, or states a static page does not have; the legacy pseudo-elements.
    static constexpr std::string_view kNever[] = {"hover",
                                                  "active",
                                                  "focus",
                                                  "focus-within",
                                                  "focus-visible",
                                                  "visited",
                                                  "link",
                                                  "any-link",
                                                  "target",
                                                  "target-within",
                                                  "checked",
                                                  "disabled",
                                                  "enabled",
                                                  "indeterminate",
                                                  "default",
                                                  "valid",
                                                  "invalid",
                                                  "required",
                                                  "optional",
                                                  "read-only",
                                                  "read-write",
                                                  "placeholder-shown",
                                                  "autofill",
                                                  "-webkit-autofill",
                                                  "in-range",
                                                  "out-of-range",
                                                  "user-invalid",
                                                  "user-valid",
                                                  "fullscreen",
                                                  "modal",
                                                  "picture-in-picture",
                                                  "playing",
                                                  "paused",
                                                  "popover-open",
                                                  "open",
                                                  "closed",
                                                  "local-link",
                                                  "blank",
                                                  "current",
                                                  "past",
                                                  "future",
                                                  "host",
                                                  "before",
                                                  "after",
                                                  "first-line",
                                                  "first-letter",
                                                  "-webkit-any-link",
                                                  "window-inactive"};
    if (std::find(std::begin(kNever), std::end(kNever), name) != std::end(kNever)) {
      out.Kind = TSimpleKind::Never;
      // The old one-colon pseudo-elements get the same marker as "::before", so that they weigh as
      // types.
      out.Name =
          name == "before" || name == "after" || name == "first-line" || name == "first-letter"
              ? "::"
              : "";
      return true;
    }
    // An unknown pseudo-class is an error, not a selector that never matches: it invalidates the
    // list around it, unless that is a forgiving :is() or :where() argument.
    return false;
  }

  // An+B, with "of S" for :nth-child.
  bool NthArgument(std::string_view text, TSimple& out) const {
    std::string_view formula = AsciiTrimmed(text);
    // The search runs on a lowered copy, but the selector is cut from the original, as class names
    // keep their case. In "2n+1 of .A" the match is at 4, so the selector starts at 8.
    const size_t of = AsciiLowered(formula).find(" of ");
    if (of != std::string::npos) {
      // The of-type forms take no "of" part, and the nested list counts as one more level of
      // depth.
      if (out.OfType || depth_ >= kMaxDepth) return false;
      TSelectorParser inner(formula.substr(of + 4), depth_ + 1);
      if (!inner.List(out.Inner, false)) return false;
      formula = AsciiTrimmed(formula.substr(0, of));
    }
    const std::optional<std::pair<int, int>> ab = ParseAnPlusB(formula);
    if (!ab) return false;
    out.A = ab->first;
    out.B = ab->second;
    return true;
  }

  // Borrowed, not copied: nested parsers view pieces of the same text, which must outlive them.
  std::string_view text_;
  size_t at_ = 0;
  int depth_ = 0;
};

TSpecificity SpecificityOf(const TComplex& complex);

TSpecificity MostSpecific(const std::vector<TComplex>& list) {
  // Stays 0 for an empty list, so an :is() whose selectors were all dropped adds nothing.
  TSpecificity best = 0;
  for (const TComplex& c : list) best = std::max(best, SpecificityOf(c));
  return best;
}

TSpecificity SpecificityOf(const TComplex& complex) {
  // Sums the simples of every compound. A list argument counts through its heaviest member,
  // whichever one matches: ":not(#a, .b)" weighs as much as "#a".
  TSpecificity s = 0;
  for (const TComplex::TCompound& compound : complex.Compounds) {
    for (const TSimple& simple : compound.Simples) {
      switch (simple.Kind) {
        case TSimpleKind::Id:
          s += kId;
          break;
        case TSimpleKind::Type:
          s += kType;
          break;
        case TSimpleKind::Not:
        case TSimpleKind::Is:
        case TSimpleKind::Has:
          s += MostSpecific(simple.Inner);
          break;
        case TSimpleKind::Where:
          break;
        case TSimpleKind::Nth:
          // The pseudo-class counts as a class, plus the heaviest selector after "of"; without
          // one, Inner is empty and adds 0.
          s += kClass + MostSpecific(simple.Inner);
          break;
        case TSimpleKind::Never:
          s += simple.Name == "::" ? kType : kClass;
          break;
        default:
          // Classes, attributes and the remaining pseudo-classes weigh the same.
          s += kClass;
          break;
      }
    }
  }
  return s;
}

bool MatchesComplex(const TComplex& c, TMatch& tree, int node, size_t compound);
bool HasMatches(const TSimple& s, TMatch& tree, int node);

// Starts each selector at its last compound, the one that has to fit the node itself. Parsed
// selectors have at least one compound, so the subtraction cannot wrap.
bool MatchesAny(const std::vector<TComplex>& list, TMatch& tree, int node) {
  return std::any_of(list.begin(), list.end(), [&](const TComplex& c) {
    return MatchesComplex(c, tree, node, c.Compounds.size() - 1);
  });
}

bool AttributeMatches(const TSimple& s, const std::string& value) {
  const std::string v = s.IgnoreCase ? AsciiLowered(value) : value;
  const std::string w = s.IgnoreCase ? AsciiLowered(s.Value) : s.Value;
  switch (s.Op) {
    case 0:
      return true;
    case '=':
      return v == w;
    case '~': {
      // A word that is empty or holds white space cannot be an item of a list separated by white
      // space.
      if (w.empty() || w.find_first_of(" \t\n\r\f") != std::string::npos) return false;
      size_t at = 0;
      while (at < v.size()) {
        while (at < v.size() && IsAsciiWhitespace(v[at])) ++at;
        size_t end = at;
        while (end < v.size() && !IsAsciiWhitespace(v[end])) ++end;
        if (v.compare(at, end - at, w) == 0 && end > at) return true;
        at = end;
      }
      return false;
    }
    case '|':
      // Equal, or followed by a hyphen: "en" matches "en" and "en-GB" but not "english".
      return v == w || (v.size() > w.size() && v.starts_with(w) && v[w.size()] == '-');
    case '^':
      // Every text starts with the empty one, so an empty operand is ruled out first; the next two
      // cases do the same.
      return !w.empty() && v.starts_with(w);
    case '$':
      return !w.empty() && v.ends_with(w);
    case '*':
      return !w.empty() && v.find(w) != std::string::npos;
    default:
      return false;
  }
}

// The element's 1-based index among its siblings (of its type, or matching the "of S" list),
// counted from the start or the end.
int SiblingIndex(const TSimple& s, TMatch& tree, int node) {
  // Counts the qualifying siblings on one side and adds one for the node. Whether the node itself
  // fits the "of S" list is not tested here; MatchesSimple does that first.
  int index = 1;
  for (int at = s.FromEnd ? At(tree, node).Next : At(tree, node).Previous; at >= 0;
       at = s.FromEnd ? At(tree, at).Next : At(tree, at).Previous) {
    if (s.OfType && At(tree, at).Name != At(tree, node).Name) continue;
    if (!s.Inner.empty() && !MatchesAny(s.Inner, tree, at)) continue;
    ++index;
  }
  return index;
}

bool NthMatches(int a, int b, int index) {
  // Handled apart because the remainder and the division below would divide by zero.
  if (a == 0) return index == b;
  const int diff = index - b;
  // The index must be a whole, non-negative number of steps from b. For "-n+3", index 2 gives -1 /
  // -1 = 1 and matches; index 4 gives 1 / -1 = -1 and does not.
  return diff % a == 0 && diff / a >= 0;
}

bool MatchesSimple(const TSimple& s, TMatch& tree, int node) {
  const TDomNode& n = At(tree, node);
  switch (s.Kind) {
    case TSimpleKind::Type:
      return n.Name == s.Name;
    case TSimpleKind::Id: {
      const std::string* id = n.Attribute("id");
      return id != nullptr && *id == s.Name;
    }
    case TSimpleKind::Class: {
      const std::string* classes = n.Attribute("class");
      if (classes == nullptr) return false;
      // Borrows the '~' operator so that a class is matched as a whole word of the attribute, with
      // its case.
      TSimple word;
      word.Op = '~';
      word.Value = s.Name;
      return AttributeMatches(word, *classes);
    }
    case TSimpleKind::Attribute: {
      const std::string* value = n.Attribute(s.Name);
      return value != nullptr && AttributeMatches(s, *value);
    }
    case TSimpleKind::Root:
      // A node without a parent is the root.
      return n.Parent < 0;
    case TSimpleKind::Empty:
      return !n.HasChildren;
    case TSimpleKind::Nth:
      if (!s.Inner.empty() && !MatchesAny(s.Inner, tree, node)) return false;
      if (s.Only) {
        // An only child is first from both ends, so the same test runs again on a copy that counts
        // backwards.
        TSimple fromEnd = s;
        fromEnd.FromEnd = true;
        return SiblingIndex(s, tree, node) == 1 && SiblingIndex(fromEnd, tree, node) == 1;
      }
      return NthMatches(s.A, s.B, SiblingIndex(s, tree, node));
    case TSimpleKind::Not:
      return !MatchesAny(s.Inner, tree, node);
    case TSimpleKind::Is:
    case TSimpleKind::Where:
      return MatchesAny(s.Inner, tree, node);
    case TSimpleKind::Has:
      return HasMatches(s, tree, node);
    case TSimpleKind::Lang:
      // The nearest lang attribute, on the node or above it, decides even when it does not match;
      // those further up are not consulted. For :lang(en), "en-GB" matches as well as "en".
      for (int at = node; at >= 0; at = At(tree, at).Parent) {
        if (const std::string* lang = At(tree, at).Attribute("lang")) {
          const std::string l = AsciiLowered(*lang);
          return l == s.Value ||
                 (l.size() > s.Value.size() && l.starts_with(s.Value) && l[s.Value.size()] == '-');
        }
      }
      return false;
    case TSimpleKind::Never:
      return false;
    case TSimpleKind::Always:
      return true;
  }
  return false;
}

// :has(): a node in the relative selector's reach (children, descendants, the next or the
// following siblings) that the selector matches.
bool HasMatches(const TSimple& s, TMatch& tree, int node) {
  for (const TComplex& c : s.Inner) {
    const size_t last = c.Compounds.size() - 1;
    const char combinator = c.Compounds.front().Combinator;
    if (combinator == '+' || combinator == '~') {
      for (int at = At(tree, node).Next; at >= 0; at = At(tree, at).Next) {
        if (MatchesComplex(c, tree, at, last)) return true;
        // '+' reaches just the next sibling, while '~' goes on through all that follow.
        if (combinator == '+') break;
      }
      continue;
    }
    // Children, or all descendants, depth first.
    std::vector<int> pending;
    for (int child = At(tree, node).FirstChild; child >= 0; child = At(tree, child).Next) {
      pending.push_back(child);
    }
    while (!pending.empty()) {
      const int at = pending.back();
      pending.pop_back();
      if (MatchesComplex(c, tree, at, last)) return true;
      // For '>' the children are the whole reach, so nothing below them is added.
      if (combinator == '>') continue;
      for (int child = At(tree, at).FirstChild; child >= 0; child = At(tree, child).Next) {
        pending.push_back(child);
      }
    }
  }
  return false;
}

bool MatchesCompound(const TComplex::TCompound& compound, TMatch& tree, int node) {
  // An empty list is true for every node, which is how '*' matches.
  return std::all_of(compound.Simples.begin(), compound.Simples.end(),
                     [&](const TSimple& s) { return MatchesSimple(s, tree, node); });
}

// Whether the compounds up to `compound` match with that one on the node, right to left.
bool MatchesComplexOnce(const TComplex& c, TMatch& tree, int node, size_t compound);

// Whether an ancestor of the node matches the compounds up to `compound`: a walk up that stops
// at the first answer it knows, and leaves its answer with every node it passed, so that the
// pictures of a deep page cost its depth once, not once each.
bool SomeAncestorMatches(const TComplex& c, TMatch& tree, int node, size_t compound) {
  std::vector<int> passed;
  bool found = false;
  for (int at = At(tree, node).Parent; at >= 0; at = At(tree, at).Parent) {
    if (const auto known = tree.AncestorOrSelf.find(StateKey(c, at, compound));
        known != tree.AncestorOrSelf.end()) {
      // A stored answer covers that node and everything above it, so a false ends the walk just as
      // a true does.
      found = known->second;
      break;
    }
    if (MatchesComplex(c, tree, at, compound)) {
      tree.AncestorOrSelf[StateKey(c, at, compound)] = true;
      found = true;
      break;
    }
    passed.push_back(at);
  }
  // The nodes passed did not match themselves, so their answer is whatever the walk found above
  // them, or false if it reached the top.
  for (const int at : passed) tree.AncestorOrSelf[StateKey(c, at, compound)] = found;
  return found;
}

bool MatchesComplex(const TComplex& c, TMatch& tree, int node, size_t compound) {
  // Every test of a selector at a surrounding or nested position counts as a step; once the limit
  // is passed, each further one answers false.
  if (++tree.Steps > kMaxSteps) return false;
  const uint64_t key = StateKey(c, node, compound);
  // Compound 0 is left out of the memo: it has no combinator left to follow, so testing it again
  // starts no new walk.
  if (compound > 0 && tree.Failed.contains(key)) return false;
  const bool matches = MatchesComplexOnce(c, tree, node, compound);
  if (!matches && compound > 0) tree.Failed.insert(key);
  return matches;
}

// Tests the compound on the node, then follows its combinator and asks the same of the compounds
// to its left. For "ul > li a" on an a, an li is sought above, then a ul as that li's parent.
bool MatchesComplexOnce(const TComplex& c, TMatch& tree, int node, size_t compound) {
  if (!MatchesCompound(c.Compounds[compound], tree, node)) return false;
  if (compound == 0) return true;
  switch (c.Compounds[compound].Combinator) {
    case '>':
      return At(tree, node).Parent >= 0 &&
             MatchesComplex(c, tree, At(tree, node).Parent, compound - 1);
    case '+':
      return At(tree, node).Previous >= 0 &&
             MatchesComplex(c, tree, At(tree, node).Previous, compound - 1);
    case '~':
      // The nearest sibling that fits may fail further left, so every earlier one is tried.
      for (int at = At(tree, node).Previous; at >= 0; at = At(tree, at).Previous) {
        if (MatchesComplex(c, tree, at, compound - 1)) return true;
      }
      return false;
    default:  // descendant
      return SomeAncestorMatches(c, tree, node, compound - 1);
  }
}

}  // namespace

std::optional<std::pair<int, int>> ParseAnPlusB(std::string_view text) {
  // Comments as white space, letters in lower case.
  std::string t;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "/*") {
      const size_t end = text.find("*/", i + 2);
      // Steps to the comment's '/', which the loop's ++i then passes. An unclosed comment swallows
      // the rest of the text.
      i = end == std::string_view::npos ? text.size() : end + 1;
      t += ' ';
    } else {
      t += AsciiLower(text[i]);
    }
  }
  const std::string_view f = AsciiTrimmed(t);
  if (f == "odd") return std::pair{2, 1};
  if (f == "even") return std::pair{2, 0};
  size_t i = 0;
  const auto skipSpace = [&] {
    while (i < f.size() && IsAsciiWhitespace(f[i])) ++i;
  };
  // Digits right here (no sign, no space), at most 9 of them.
  const auto digits = [&]() -> std::optional<int> {
    const size_t start = i;
    int value = 0;
    while (i < f.size() && IsAsciiDigit(f[i])) {
      // Nine digits stay below 2^31, so value cannot overflow. On a tenth the cursor is still on a
      // digit, which makes the tests below reject the formula.
      if (i - start >= 9) return std::nullopt;
      value = value * 10 + (f[i++] - '0');
    }
    return i > start ? std::optional<int>(value) : std::nullopt;
  };
  int sign = 1;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) sign = f[i++] == '-' ? -1 : 1;
  const std::optional<int> a = digits();
  if (i < f.size() && f[i] == 'n') {
    ++i;
    // No digits before the 'n' means 1: "-n+3" gives A -1, B 3.
    const int A = sign * a.value_or(1);
    skipSpace();
    if (i == f.size()) return std::pair{A, 0};
    // B needs a sign: "2n + 1" passes, while "2n 1" is invalid.
    if (f[i] != '+' && f[i] != '-') return std::nullopt;
    const int bSign = f[i++] == '-' ? -1 : 1;
    skipSpace();
    const std::optional<int> b = digits();
    if (!b || i != f.size()) return std::nullopt;
    return std::pair{A, bSign * *b};
  }
  if (!a || i != f.size()) return std::nullopt;
  // A plain number is a fixed position: "5" gives A 0, B 5.
  return std::pair{0, sign * *a};
}

// Outlives a single Match, which is what lets later nodes of the same tree reuse earlier walks.
struct TSelectorList::TMemo {
  std::unordered_set<uint64_t> Failed;
  std::unordered_map<uint64_t, bool> AncestorOrSelf;
};

// These are defaulted here because destroying the members needs the complete TComplex and TMemo.
TSelectorList::TSelectorList() = default;
TSelectorList::TSelectorList(TSelectorList&&) noexcept = default;
TSelectorList& TSelectorList::operator=(TSelectorList&&) noexcept = default;
TSelectorList::~TSelectorList() = default;

std::optional<TSelectorList> TSelectorList::Parse(std::string_view text) {
  TSelectorList list;
  TSelectorParser parser(AsciiTrimmed(text));
  // All or nothing: one invalid selector discards the whole list.
  if (!parser.List(list.selectors_, false)) return std::nullopt;
  // Only top-level selectors store it; nested ones have already been counted into the selector
  // that holds them.
  for (TComplex& c : list.selectors_) c.Specificity = SpecificityOf(c);
  // Ids for the memo, nested selectors included (depth-first).
  uint32_t next = 0;
  // Ids are given once parsing is over and the selectors no longer move, so these pointers stay
  // valid throughout the loop.
  std::vector<TComplex*> pending;
  for (TComplex& c : list.selectors_) pending.push_back(&c);
  while (!pending.empty()) {
    TComplex* c = pending.back();
    pending.pop_back();
    c->Id = next++;
    // StateKey has 24 bits for the id; a larger one would run out of its field.
    if (next >= (uint32_t{1} << 24)) return std::nullopt;  // beyond what any stylesheet writes
    for (TComplex::TCompound& compound : c->Compounds) {
      for (TSimple& simple : compound.Simples) {
        for (TComplex& inner : simple.Inner) pending.push_back(&inner);
      }
    }
  }
  return list;
}

// Although const, this writes the memo, so one list must not be matched from two threads at once.
std::optional<TSpecificity> TSelectorList::Match(const TDomTree& dom, int node,
                                                 size_t* budget) const {
  // A spent budget gives the same empty answer as no match; the caller can tell them apart by
  // looking at the budget.
  if (budget != nullptr && *budget == 0) return std::nullopt;
  // Bounded: past a million answers the memo starts again (the work then repeats, within the
  // budget, rather than memory growing with the page times its rules).
  constexpr size_t kMaxMemo = 1 << 20;
  // Node indices mean nothing in another tree, so a different one starts with an empty memo.
  if (memo_ == nullptr || memoTree_ != &dom ||
      memo_->Failed.size() + memo_->AncestorOrSelf.size() > kMaxMemo) {
    memo_ = std::make_unique<TMemo>();
    memoTree_ = &dom;
  }
  // Steps start at 0 for each call and are shared by all selectors of the list.
  TMatch tree{dom, 0, memo_->Failed, memo_->AncestorOrSelf};
  std::optional<TSpecificity> best;
  for (const TComplex& c : selectors_) {
    // The element itself is weighed afresh (one memo entry for each element would grow with the
    // page); what lies around it comes from the memo.
    if (MatchesComplexOnce(c, tree, node, c.Compounds.size() - 1)) {
      best = std::max(best.value_or(0), c.Specificity);
    }
  }
  // The steps can exceed what was left; taking the smaller number stops the unsigned budget at 0
  // instead of wrapping.
  if (budget != nullptr) *budget -= std::min(*budget, tree.Steps);
  return best;
}

}  // namespace qv::pages
