// SVG as Chromium takes it for an <img>. The document must be well-formed XML (a document that is
// not shows nothing) read as UTF-8, or as UTF-16 with a byte-order mark: Blink does not follow an
// encoding declaration of another charset (web/xml_declaration.h has what the browser takes in
// the XML declaration). Its root must be <svg> in the SVG namespace. The size comes from the
// root's width, height and viewBox:
// - width and height are CSS lengths (a number with or without px, in, cm, mm, Q, pt, pc, em, rem,
//   ex, ch, vw, vh, vmin, vmax; units in any case; white space around them) or calc() of such
//   lengths; a negative one is 0; a percentage, "auto" or anything else counts as missing.
//   (Chromium also resolves percentages inside calc() in a way not followed here: such a width
//   counts as missing.) Font units follow the root's
//   font-size (attribute or style), else 16 px; ex and ch are the default font's x-height and
//   digit width as Chromium gives them with the serif font Debian's chromium brings, Liberation
//   Serif, metric-compatible with Windows' Times New Roman (940 / 2048 em, 0.5 em); viewport
//   units are 0 in an image.
// - with both: that size; with one: the other from the viewBox's ratio, else 150 high or 300
//   wide; with neither: the ratio fitted into 300 x 150, else 300 x 150. A viewBox counts with
//   four numbers (space or comma separated) and a width and height above 0.
// - each side rounds half up to whole pixels and stops at 33554428 (Blink's layout limit).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "web/formats.h"
#include "web/xml_declaration.h"
#include "web/xml_root.h"

namespace qv::web {
namespace {

constexpr std::string_view kSvgRoot = "http://www.w3.org/2000/svg\x01svg";
constexpr double kDefaultFontSize = 16;
constexpr double kMaxSide = 33554428;

struct TRootAttributes {
  bool IsSvg = false;
  std::optional<std::string> Width, Height, ViewBox, FontSize, Style;
};

TRootAttributes RootAttributesOf(const TXmlRoot& element) {
  TRootAttributes root;
  root.IsSvg = element.Name == kSvgRoot;
  for (const auto& [key, value] : element.Attributes) {
    // an attribute in a namespace carries the separator and matches none of these
    if (key == "width") root.Width = value;
    if (key == "height") root.Height = value;
    if (key == "viewBox") root.ViewBox = value;
    if (key == "font-size") root.FontSize = value;
    if (key == "style") root.Style = value;
  }
  return root;
}

// A CSS number at the start of text; the rest is left in text.
std::optional<double> TakeNumber(std::string_view& text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const size_t digitsStart = at;
  while (at < text.size() && IsAsciiDigit(text[at])) ++at;
  bool digits = at > digitsStart;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction = ++at;
    while (at < text.size() && IsAsciiDigit(text[at])) ++at;
    if (at == fraction) return std::nullopt;
    digits = true;
  }
  if (!digits) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && IsAsciiDigit(text[exponent])) {
      at = exponent;
      while (at < text.size() && IsAsciiDigit(text[at])) ++at;
    }
  }
  const std::string number(text.substr(0, at));
  text.remove_prefix(at);
  return std::strtod(number.c_str(), nullptr);
}

struct TLength {
  bool Valid = false;  // false: the text counts as missing
  double Pixels = 0;
  bool Percent = false;
};

// Pixels per unit (lower case); nothing for an unknown unit. "%" is not a unit here.
std::optional<double> UnitPixels(std::string_view unit, double fontSize) {
  struct TUnit {
    const char* Name;
    double Pixels;
  };
  const TUnit units[] = {
      {"", 1},
      {"px", 1},
      {"in", 96},
      {"cm", 96 / 2.54},
      {"mm", 96 / 25.4},
      {"q", 96 / 101.6},
      {"pt", 96.0 / 72},
      {"pc", 16},
      {"em", fontSize},
      {"rem", fontSize},
      {"ex", fontSize * 940 / 2048},
      {"ch", fontSize * 0.5},
      {"vw", 0},
      {"vh", 0},
      {"vmin", 0},
      {"vmax", 0},
  };
  for (const TUnit& u : units) {
    if (unit == u.Name) return u.Pixels;
  }
  return std::nullopt;
}

// calc() of absolute lengths and numbers: + and - (with white space around them), * and /, and
// parentheses. A term in percent is not taken (it counts as missing).
class TCalc {
 public:
  TCalc(std::string_view text, double fontSize) : text_(text), fontSize_(fontSize) {}
  // The value in pixels when the whole text is one length expression.
  std::optional<double> Pixels() {
    const std::optional<TTerm> sum = Sum();
    SkipSpace();
    if (!sum || !text_.empty() || !sum->Length) return std::nullopt;
    return sum->Value;
  }

 private:
  struct TTerm {
    double Value;
    bool Length;  // false: a plain number
  };
  void SkipSpace() {
    while (!text_.empty() && IsAsciiWhitespace(text_.front())) text_.remove_prefix(1);
  }
  std::optional<TTerm> Sum() {
    std::optional<TTerm> left = Product();
    while (left) {
      const bool spaced = !text_.empty() && IsAsciiWhitespace(text_.front());
      SkipSpace();
      if (text_.empty() || (text_.front() != '+' && text_.front() != '-')) return left;
      const bool minus = text_.front() == '-';
      text_.remove_prefix(1);
      if (!spaced || text_.empty() || !IsAsciiWhitespace(text_.front())) return std::nullopt;
      const std::optional<TTerm> right = Product();
      if (!right || right->Length != left->Length) return std::nullopt;
      left->Value += minus ? -right->Value : right->Value;
    }
    return left;
  }
  std::optional<TTerm> Product() {
    std::optional<TTerm> left = Factor();
    while (left) {
      // Looks past white space without taking it: a sum needs to see it before + and -.
      std::string_view rest = text_;
      while (!rest.empty() && IsAsciiWhitespace(rest.front())) rest.remove_prefix(1);
      if (rest.empty() || (rest.front() != '*' && rest.front() != '/')) return left;
      const bool divide = rest.front() == '/';
      text_ = rest.substr(1);
      const std::optional<TTerm> right = Factor();
      if (!right || (right->Length && (divide || left->Length))) return std::nullopt;
      if (divide && right->Value == 0) return std::nullopt;
      left->Value = divide ? left->Value / right->Value : left->Value * right->Value;
      left->Length = left->Length || right->Length;
    }
    return left;
  }
  std::optional<TTerm> Factor() {
    SkipSpace();
    if (++depth_ > 32) return std::nullopt;
    if (!text_.empty() && text_.front() == '(') {
      text_.remove_prefix(1);
      std::optional<TTerm> inner = Sum();
      SkipSpace();
      if (!inner || text_.empty() || text_.front() != ')') return std::nullopt;
      text_.remove_prefix(1);
      return inner;
    }
    const std::optional<double> number = TakeNumber(text_);
    if (!number) return std::nullopt;
    size_t unitLength = 0;
    while (unitLength < text_.size() && IsAsciiLetter(text_[unitLength])) ++unitLength;
    const std::string unit = AsciiLowered(text_.substr(0, unitLength));
    text_.remove_prefix(unitLength);
    if (unit.empty()) return TTerm{*number, false};
    const std::optional<double> pixels = UnitPixels(unit, fontSize_);
    if (!pixels) return std::nullopt;
    return TTerm{*number * *pixels, true};
  }

  std::string_view text_;
  double fontSize_;
  int depth_ = 0;
};

// A width or height as the browser reads it.
TLength ParseLength(std::string_view text, double fontSize) {
  text = AsciiTrimmed(text);
  if (text.size() > 6 && AsciiLowered(text.substr(0, 5)) == "calc(" && text.back() == ')') {
    const std::optional<double> pixels = TCalc(text.substr(5, text.size() - 6), fontSize).Pixels();
    if (!pixels) return {};
    return {true, std::max(*pixels, 0.0), false};
  }
  std::optional<double> value = TakeNumber(text);
  if (!value) return {};
  const std::string unit = AsciiLowered(text);
  if (unit == "%") return {true, std::max(*value, 0.0), true};
  const std::optional<double> pixels = UnitPixels(unit, fontSize);
  if (!pixels) return {};
  return {true, std::max(*value * *pixels, 0.0), false};
}

// The root's font size in pixels, from its style or its attribute.
double RootFontSize(const TRootAttributes& root) {
  std::optional<std::string> declared = root.FontSize;
  if (root.Style) {
    const std::string style = AsciiLowered(*root.Style);
    const size_t at = style.find("font-size");
    const size_t colon = at == std::string::npos ? at : style.find(':', at);
    if (colon != std::string::npos) {
      declared = style.substr(colon + 1, style.find(';', colon) - colon - 1);
    }
  }
  if (declared) {
    const TLength size = ParseLength(*declared, kDefaultFontSize);
    if (size.Valid && !size.Percent) return size.Pixels;
  }
  return kDefaultFontSize;
}

// The viewBox's width / height, when it has four numbers and a positive width and height; else 0.
double ViewBoxRatio(std::string_view text) {
  double numbers[4];
  for (int i = 0; i < 4; ++i) {
    while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
    if (i > 0 && !text.empty() && text.front() == ',') {
      text.remove_prefix(1);
      while (!text.empty() && IsAsciiWhitespace(text.front())) text.remove_prefix(1);
    }
    const std::optional<double> n = TakeNumber(text);
    if (!n) return 0;
    numbers[i] = *n;
  }
  if (!AsciiTrimmed(text).empty() || !(numbers[2] > 0) || !(numbers[3] > 0)) return 0;
  return numbers[2] / numbers[3];
}

uint64_t Side(double pixels) {
  const double clamped = pixels > kMaxSide ? kMaxSide : pixels;
  return static_cast<uint64_t>(std::floor(clamped + 0.5));
}

}  // namespace

TBrowserSize MeasureSvg(TBytes file) {
  if (file.size() > static_cast<size_t>(INT32_MAX))
    return Refused(TPictureFormat::Svg, TRefusal::SvgTooLarge);
  const TXmlDeclarationRule declaration = ReadXmlDeclarationRule(file);
  if (declaration.BadVersion) {
    return Refused(TPictureFormat::Svg, TRefusal::SvgNotWellFormed,
                   "line " + std::to_string(declaration.VersionLine));
  }
  TXmlReading reading;
  if (declaration.EncodingEnd > declaration.EncodingBegin) {
    // expat reads the document without the encoding it would refuse, on the same lines.
    std::vector<uint8_t> blanked(file.begin(), file.end());
    for (size_t i = declaration.EncodingBegin; i < declaration.EncodingEnd; ++i) {
      if (blanked[i] != '\r' && blanked[i] != '\n') blanked[i] = ' ';
    }
    reading = ReadXmlRoot(blanked);
  } else {
    reading = ReadXmlRoot(file);
  }
  if (reading.NoMemory) return Refused(TPictureFormat::Svg, TRefusal::NoMemory);
  if (!reading.Root) {
    return Refused(TPictureFormat::Svg, TRefusal::SvgNotWellFormed,
                   "line " + std::to_string(reading.ErrorLine));
  }
  const TRootAttributes root = RootAttributesOf(*reading.Root);
  if (!root.IsSvg) return Refused(TPictureFormat::Svg, TRefusal::SvgRootNotSvg);

  const double fontSize = RootFontSize(root);
  // A percentage counts as missing: an image has no box to take it from.
  const TLength widthLength = root.Width ? ParseLength(*root.Width, fontSize) : TLength{};
  const TLength heightLength = root.Height ? ParseLength(*root.Height, fontSize) : TLength{};
  const bool hasWidth = widthLength.Valid && !widthLength.Percent;
  const bool hasHeight = heightLength.Valid && !heightLength.Percent;
  const double widthPixels = widthLength.Pixels;
  const double heightPixels = heightLength.Pixels;
  const double ratio = root.ViewBox ? ViewBoxRatio(*root.ViewBox) : 0;
  double w = 300, h = 150;
  if (hasWidth && hasHeight) {
    w = widthPixels;
    h = heightPixels;
  } else if (hasWidth) {
    w = widthPixels;
    h = ratio > 0 ? w / ratio : 150;
  } else if (hasHeight) {
    h = heightPixels;
    w = ratio > 0 ? h * ratio : 300;
  } else if (ratio > 0) {
    // The default object size, 300 x 150, with the picture's ratio fitted inside.
    if (ratio >= 2) {
      h = 300 / ratio;
    } else {
      w = 150 * ratio;
    }
    TBrowserSize size = Shown(TPictureFormat::Svg, Side(w), Side(h));
    size.RatioOnly = true;
    return size;
  }
  return Shown(TPictureFormat::Svg, Side(w), Side(h));
}

}  // namespace qv::web
