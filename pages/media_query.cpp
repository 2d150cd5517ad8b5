/*
 * Weighs media queries and bare media conditions against one window. A list is split at its
 * top-level commas and holds as soon as one query does. A query reads its own leading words (not,
 * only, the type) and hands the rest, as a separate piece of text, to the condition parser. That
 * parser weighs while it reads: its methods move one shared reader forward, so they must be called
 * in text order. An empty optional means the text does not parse, which is kept apart from false
 * until a query turns both into false.
 */
#include "pages/media_query.h"

#include <string>

#include "pages/css_value.h"
#include "platform/ascii.h"

namespace qv::pages {
namespace {

// Media Queries 4's <media-condition> without media types, weighed on the window. Unknown
// features are false, as in Chromium ("(foo: bar)" does not hold).
class TMediaCondition {
 public:
  TMediaCondition(TCssReader& css, const TWindow& window) : css_(css), window_(window) {}

  // Weighs the whole text; nothing when it is no media condition.
  std::optional<bool> Weigh() {
    // Text left over after a complete condition, such as a second closing parenthesis, makes the
    // whole text no condition, whatever the part before it gave.
    const std::optional<bool> result = Condition();
    if (!result || !css_.Ok() || !css_.AtEnd()) return std::nullopt;
    return result;
  }

 private:
  std::optional<bool> Condition() {
    if (css_.IdentAhead()) {
      // A "not" covers exactly one parenthesised part. In "not (a) and (b)" reading stops after
      // (a), and the caller then rejects the leftover "and (b)".
      if (css_.Ident() != "not") return std::nullopt;
      const std::optional<bool> inner = InParens();
      return inner ? std::optional<bool>(!*inner) : std::nullopt;
    }
    std::optional<bool> result = InParens();
    std::string joiner;
    while (result && css_.IdentAhead()) {
      const std::string word = css_.Ident();
      // One level may join with "and" or with "or", not both: "(a) and (b) or (c)" is no
      // condition, while "((a) and (b)) or (c)" is one.
      if ((word != "and" && word != "or") || (!joiner.empty() && word != joiner)) {
        return std::nullopt;
      }
      joiner = word;
      const std::optional<bool> next = InParens();
      if (!next) return std::nullopt;
      // Both operands are already read here, so a syntax error in the second is found even where
      // the first decides the result.
      result = word == "and" ? (*result && *next) : (*result || *next);
    }
    return result;
  }

  std::optional<bool> InParens() {
    if (!css_.Take('(')) return std::nullopt;
    std::optional<bool> result;
    // A feature name is an identifier too, so the word "not" has to be told apart before anything
    // is consumed.
    if (css_.Peek() == '(' || AheadIsNot()) {
      result = Condition();
    } else {
      result = Feature();
    }
    if (!result || !css_.Take(')')) return std::nullopt;
    return result;
  }

  bool AheadIsNot() {
    // Reads ahead on a copy, which leaves the position of css_ where it was.
    TCssReader probe = css_;
    return probe.IdentAhead() && probe.Ident() == "not";
  }

  std::optional<bool> Feature() {
    if (!css_.IdentAhead()) {
      // value op name [op value]
      const std::optional<TValue> low = css_.Value();
      const std::string op = Comparison();
      if (!low || op.empty()) return std::nullopt;
      const std::string name = css_.Ident();
      // For "400px <= width < 800px" in a window 600 wide, this weighs 600 >= 400 and the second
      // comparison weighs 600 < 800, so the range holds.
      bool holds = Compare(*low, op, name, true);
      const std::string op2 = Comparison();
      if (!op2.empty()) {
        const std::optional<TValue> high = css_.Value();
        if (!high) return std::nullopt;
        holds = holds && Compare(*high, op2, name, false);
      }
      return holds;
    }
    const std::string name = css_.Ident();
    if (css_.Take(':')) {
      if (css_.IdentAhead()) return Keyword(name, css_.Ident());
      const std::optional<TValue> value = css_.Value();
      if (!value) return std::nullopt;
      // "min-width: 600px" is weighed as "600px <= width", so a window of exactly 600 holds; the
      // four characters of the prefix are cut off the name.
      if (name.starts_with("min-")) return Compare(*value, "<=", name.substr(4), true);
      if (name.starts_with("max-")) return Compare(*value, ">=", name.substr(4), true);
      return Compare(*value, "=", name, true);
    }
    const std::string op = Comparison();
    if (!op.empty()) {
      const std::optional<TValue> value = css_.Value();
      if (!value) return std::nullopt;
      return Compare(*value, op, name, false);
    }
    // A boolean feature: true where its value is not none or 0.
    return name == "color" || name == "width" || name == "height";
  }

  std::string Comparison() {
    const char c = css_.Peek();
    // Without an operator nothing is consumed, and the empty result lets Feature go on to another
    // form.
    if (c != '<' && c != '>' && c != '=') return {};
    css_.Take(c);
    std::string op(1, c);
    if (c != '=' && css_.Take('=')) op += '=';
    return op;
  }

  // name op value (valueFirst: value op name).
  bool Compare(const TValue& value, std::string op, const std::string& name, bool valueFirst) {
    std::optional<double> actual;
    if (name == "width") actual = window_.Width;
    if (name == "height") actual = window_.Height;
    if (name == "resolution" && value.Number) return false;  // wants a unit: dppx, dpi
    // A comparison that cannot be made is false, not a parse error, so "not (foo: 3px)" holds.
    if (!actual || value.Number) return false;
    if (valueFirst) {  // "value < width" is "width > value"
      // Turning the first character alone keeps a following "=": "<=" becomes ">=", and "=" stays
      // as it is.
      if (op[0] == '<') {
        op[0] = '>';
      } else if (op[0] == '>') {
        op[0] = '<';
      }
    }
    const double a = *actual, v = value.Pixels;
    if (op == "=") return a == v;
    if (op == "<") return a < v;
    if (op == "<=") return a <= v;
    if (op == ">") return a > v;
    return a >= v;
  }

  bool Keyword(const std::string& name, const std::string& value) const {
    if (name == "orientation") {
      // A square window counts as portrait.
      return value == (window_.Height >= window_.Width ? "portrait" : "landscape");
    }
    if (name == "prefers-color-scheme") return value == "light";
    if (name == "hover" || name == "any-hover" || name == "pointer" || name == "any-pointer") {
      return value == "none";
    }
    if (name == "prefers-reduced-motion" || name == "prefers-contrast") {
      return value == "no-preference";
    }
    return false;
  }

  TCssReader& css_;
  const TWindow window_;
};

// One media query: [only | not] type [and condition], or a condition.
bool MediaQueryMatches(std::string_view query, const TWindow& window) {
  TCssReader css(query, window);
  if (!css.IdentAhead()) return WeighMediaCondition(query, window).value_or(false);
  TCssReader probe = css;
  const std::string first = probe.Ident();
  // "not (" begins a condition, whereas "not screen" negates a whole query; the probe tells them
  // apart before css moves.
  if (first == "not" && probe.Peek() == '(') {
    return WeighMediaCondition(query, window).value_or(false);
  }
  bool negated = false;
  std::string type = css.Ident();
  if (type == "only" || type == "not") {
    negated = type == "not";
    type = css.Ident();
  }
  if (type.empty()) return false;
  // Another type does not end the work here, since "not print" has to hold; the condition after it
  // must still parse.
  bool holds = type == "all" || type == "screen";
  if (!css.AtEnd()) {
    TCssReader rest = css;
    if (rest.Ident() != "and") return false;
    // The condition after "and", as its own text.
    const size_t at = query.size() - rest.Rest().size();
    const std::optional<bool> condition = WeighMediaCondition(query.substr(at), window);
    if (!condition) return false;
    holds = holds && *condition;
  }
  // The negation covers type and condition together: "not screen and (min-width: 600px)" fails in
  // a window 800 wide. Text that did not parse has already returned false, negated or not.
  return negated ? !holds : holds;
}

}  // namespace

std::optional<bool> WeighMediaCondition(std::string_view text, const TWindow& window) {
  TCssReader css(text, window);
  return TMediaCondition(css, window).Weigh();
}

bool MediaQueryListMatches(std::string_view list, const TWindow& window) {
  // The loop cannot give true for blank text, so this is where an empty list comes to hold.
  if (AsciiTrimmed(list).empty()) return true;
  for (const std::string_view query : SplitAtTopLevelCommas(list)) {
    if (MediaQueryMatches(AsciiTrimmed(query), window)) return true;
  }
  return false;
}

}  // namespace qv::pages
