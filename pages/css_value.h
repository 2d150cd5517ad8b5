#pragma once

// CSS values as far as the page tool weighs them: numbers, lengths in CSS pixels (the window's
// units on the window), and the math functions calc(), min(), max() and clamp().
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

#include "pages/css_window.h"

namespace qv::pages {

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
  // What is left to read, white space skipped.
  std::string_view Rest() {
    SkipSpace();
    return text_.substr(at_);
  }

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
  TWindow window_;  // a copy: callers pass temporaries
  size_t at_ = 0;
  bool ok_ = true;
};

// The pieces of a list between commas outside parentheses.
inline std::vector<std::string_view> SplitAtTopLevelCommas(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (c == ',' && depth == 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

}  // namespace qv::pages
