#include "pages/source_size.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ascii.h"

namespace qv::pages {
namespace {

// A CSS value while an expression is weighed: a length in CSS pixels, or a plain number.
struct TValue {
  double Pixels = 0;
  bool Number = false;
  bool Window = false;  // counts the window's size
};

// Reads CSS component values from a piece of an attribute: numbers with their units, idents,
// functions and parentheses, as far as sizes and media conditions use them. Every read checks
// the end; a failed read leaves ok_ false and the caller drops the whole entry.
class TCssReader {
 public:
  TCssReader(std::string_view text, const TWindow& window) : text_(text), window_(window) {}

  bool AtEnd() {
    SkipSpace();
    return at_ == text_.size();
  }
  bool Ok() const { return ok_; }
  void Fail() { ok_ = false; }

  void SkipSpace() {
    while (at_ < text_.size() && IsAsciiWhitespace(text_[at_])) ++at_;
  }

  bool Take(char c) {
    SkipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  char Peek() {
    SkipSpace();
    return at_ < text_.size() ? text_[at_] : '\0';
  }

  // An identifier (letters, digits after the first, '-'), lower case; empty when none.
  std::string Ident() {
    SkipSpace();
    const size_t start = at_;
    while (at_ < text_.size() && (IsAsciiLetter(text_[at_]) || text_[at_] == '-' ||
                                  (at_ > start && IsAsciiDigit(text_[at_])))) {
      ++at_;
    }
    return AsciiLowered(text_.substr(start, at_ - start));
  }

  // Whether an identifier follows (without taking it).
  bool IdentAhead() {
    SkipSpace();
    return at_ < text_.size() && (IsAsciiLetter(text_[at_]) || text_[at_] == '-') &&
           !(text_[at_] == '-' && at_ + 1 < text_.size() &&
             (IsAsciiDigit(text_[at_ + 1]) || text_[at_ + 1] == '.'));
  }

  // A number, a dimension, or a math function (calc, min, max, clamp).
  std::optional<TValue> Value() {
    SkipSpace();
    if (IdentAhead()) {
      const size_t start = at_;
      const std::string name = Ident();
      if (!Take('(')) {
        at_ = start;
        return std::nullopt;
      }
      return MathFunction(name);
    }
    if (Take('(')) {
      const std::optional<TValue> inner = Sum();
      if (!inner || !Take(')')) return Failed();
      return inner;
    }
    const std::optional<double> number = Number();
    if (!number) return std::nullopt;
    const std::string unit = UnitAfterNumber();
    if (unit.empty()) return TValue{*number, true, false};
    struct TUnit {
      std::string_view Name;
      double Pixels;
      int Window;  // 0: none, 1: width, 2: height, 3: the smaller, 4: the larger
    };
    const double font = window_.FontSize;
    const TUnit units[] = {
        {"px", 1, 0},         {"in", 96, 0},        {"cm", 96 / 2.54, 0}, {"mm", 9.6 / 2.54, 0},
        {"q", 2.4 / 2.54, 0}, {"pt", 96.0 / 72, 0}, {"pc", 16, 0},        {"em", font, 0},
        {"rem", font, 0},     {"vw", 1, 1},         {"svw", 1, 1},        {"lvw", 1, 1},
        {"dvw", 1, 1},        {"vh", 1, 2},         {"svh", 1, 2},        {"lvh", 1, 2},
        {"dvh", 1, 2},        {"vmin", 1, 3},       {"vmax", 1, 4}};
    for (const TUnit& u : units) {
      if (unit != u.Name) continue;
      if (u.Window == 0) return TValue{*number * u.Pixels, false, false};
      const double side = u.Window == 1   ? window_.Width
                          : u.Window == 2 ? window_.Height
                          : u.Window == 3 ? std::min(window_.Width, window_.Height)
                                          : std::max(window_.Width, window_.Height);
      return TValue{*number * side / 100, false, true};
    }
    return Failed();  // a percentage or an unknown unit
  }

  // calc()'s sum of products, with the types it allows.
  std::optional<TValue> Sum() {
    std::optional<TValue> left = Product();
    while (left) {
      const char op = Peek();
      if (op != '+' && op != '-') break;
      ++at_;
      const std::optional<TValue> right = Product();
      if (!right || right->Number != left->Number) return Failed();
      left->Pixels += op == '+' ? right->Pixels : -right->Pixels;
      left->Window = left->Window || right->Window;
    }
    return left;
  }

 private:
  std::optional<TValue> Failed() {
    ok_ = false;
    return std::nullopt;
  }

  std::optional<TValue> Product() {
    std::optional<TValue> left = Value();
    while (left) {
      const char op = Peek();
      if (op != '*' && op != '/') break;
      ++at_;
      const std::optional<TValue> right = Value();
      if (!right) return Failed();
      if (op == '*') {
        if (!left->Number && !right->Number) return Failed();
        left = TValue{left->Pixels * right->Pixels, left->Number && right->Number,
                      left->Window || right->Window};
      } else {
        if (!right->Number || right->Pixels == 0) return Failed();
        left->Pixels /= right->Pixels;
      }
    }
    return left;
  }

  std::optional<TValue> MathFunction(const std::string& name) {
    std::vector<TValue> arguments;
    do {
      const std::optional<TValue> v = Sum();
      if (!v) return Failed();
      if (!arguments.empty() && arguments.front().Number != v->Number) return Failed();
      arguments.push_back(*v);
    } while (Take(','));
    if (!Take(')')) return Failed();
    bool window = false;
    for (const TValue& a : arguments) window = window || a.Window;
    const auto pick = [&](bool larger) {
      TValue best = arguments.front();
      for (const TValue& a : arguments) {
        if (larger ? a.Pixels > best.Pixels : a.Pixels < best.Pixels) best = a;
      }
      best.Window = window;
      return best;
    };
    if (name == "calc" && arguments.size() == 1) return arguments.front();
    if (name == "min") return pick(false);
    if (name == "max") return pick(true);
    if (name == "clamp" && arguments.size() == 3) {
      TValue v = arguments[1];
      v.Pixels = std::max(arguments[0].Pixels, std::min(v.Pixels, arguments[2].Pixels));
      v.Window = window;
      return v;
    }
    return Failed();
  }

  // CSS's number: a sign, digits with an optional fraction (or a fraction alone), an exponent.
  std::optional<double> Number() {
    const size_t start = at_;
    size_t at = at_;
    if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) ++at;
    const size_t digits = at;
    while (at < text_.size() && IsAsciiDigit(text_[at])) ++at;
    bool any = at > digits;
    if (at + 1 < text_.size() && text_[at] == '.' && IsAsciiDigit(text_[at + 1])) {
      for (++at; at < text_.size() && IsAsciiDigit(text_[at]);) ++at;
      any = true;
    }
    if (!any) return std::nullopt;
    if (at < text_.size() && (text_[at] == 'e' || text_[at] == 'E')) {
      size_t e = at + 1;
      if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
      if (e < text_.size() && IsAsciiDigit(text_[e])) {
        while (e < text_.size() && IsAsciiDigit(text_[e])) ++e;
        at = e;
      }
    }
    const double value = std::strtod(std::string(text_.substr(start, at - start)).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    at_ = at;
    return value;
  }

  // The unit right after a number (no space between): letters, or '%'.
  std::string UnitAfterNumber() {
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '%') return std::string(text_.substr(at_++, 1));
    while (at_ < text_.size() && IsAsciiLetter(text_[at_])) ++at_;
    return AsciiLowered(text_.substr(start, at_ - start));
  }

  std::string_view text_;
  const TWindow& window_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Media Queries 4's <media-condition> without media types, weighed on the window. Unknown
// features are false, as in Chromium ("(foo: bar)" does not hold).
class TMediaCondition {
 public:
  TMediaCondition(TCssReader& css, const TWindow& window) : css_(css), window_(window) {}

  // Weighs the whole text; nothing when it is no media condition.
  std::optional<bool> Weigh() {
    const std::optional<bool> result = Condition();
    if (!result || !css_.Ok() || !css_.AtEnd()) return std::nullopt;
    return result;
  }

 private:
  std::optional<bool> Condition() {
    if (css_.IdentAhead()) {
      if (css_.Ident() != "not") return std::nullopt;
      const std::optional<bool> inner = InParens();
      return inner ? std::optional<bool>(!*inner) : std::nullopt;
    }
    std::optional<bool> result = InParens();
    std::string joiner;
    while (result && css_.IdentAhead()) {
      const std::string word = css_.Ident();
      if ((word != "and" && word != "or") || (!joiner.empty() && word != joiner)) {
        return std::nullopt;
      }
      joiner = word;
      const std::optional<bool> next = InParens();
      if (!next) return std::nullopt;
      result = word == "and" ? (*result && *next) : (*result || *next);
    }
    return result;
  }

  std::optional<bool> InParens() {
    if (!css_.Take('(')) return std::nullopt;
    std::optional<bool> result;
    if (css_.Peek() == '(' || AheadIsNot()) {
      result = Condition();
    } else {
      result = Feature();
    }
    if (!result || !css_.Take(')')) return std::nullopt;
    return result;
  }

  bool AheadIsNot() {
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
    if (!actual || value.Number) return false;
    if (valueFirst) {  // "value < width" is "width > value"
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
  const TWindow& window_;
};

// The entries of a sizes attribute: split at commas outside parentheses.
std::vector<std::string_view> Entries(std::string_view sizes) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= sizes.size(); ++i) {
    const char c = i < sizes.size() ? sizes[i] : ',';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == ',' && depth == 0) {
      entries.push_back(sizes.substr(start, i - start));
      start = i + 1;
    }
  }
  return entries;
}

// Where an entry's last component value begins: a function with its parentheses, or the last
// run of characters after white space.
size_t LastComponentStart(std::string_view entry) {
  if (!entry.empty() && entry.back() == ')') {
    int depth = 0;
    for (size_t i = entry.size(); i-- > 0;) {
      if (entry[i] == ')') ++depth;
      if (entry[i] == '(' && --depth == 0) {
        while (i > 0 && (IsAsciiLetter(entry[i - 1]) || entry[i - 1] == '-')) --i;
        return i;
      }
    }
    return 0;
  }
  size_t i = entry.size();
  while (i > 0 && !IsAsciiWhitespace(entry[i - 1]) && entry[i - 1] != ')') --i;
  return i;
}

}  // namespace

TSourceSize EvaluateSizes(std::optional<std::string_view> sizes, const TWindow& window) {
  bool weighed = false;  // a media condition was weighed on the way
  for (const std::string_view raw : sizes ? Entries(*sizes) : std::vector<std::string_view>{}) {
    const std::string_view entry = AsciiTrimmed(raw);
    if (entry.empty()) continue;
    const size_t last = LastComponentStart(entry);
    TCssReader length(entry.substr(last), window);
    const std::optional<TValue> value = length.Value();
    if (!value || !length.Ok() || !length.AtEnd()) continue;
    // A length: zero may go without a unit, and none is negative.
    if ((value->Number && value->Pixels != 0) || value->Pixels < 0) continue;
    const std::string_view condition = AsciiTrimmed(entry.substr(0, last));
    if (!condition.empty()) {
      TCssReader css(condition, window);
      const std::optional<bool> holds = TMediaCondition(css, window).Weigh();
      if (!holds) continue;
      weighed = true;
      if (!*holds) continue;
    }
    return {value->Pixels, weighed || value->Window};
  }
  return {window.Width, true};
}

}  // namespace qv::pages
