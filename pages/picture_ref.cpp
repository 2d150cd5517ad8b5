#include "pages/picture_ref.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pages/source_size.h"
#include "platform/ascii.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && AsciiHexValue(text[i + 1]) >= 0 &&
        AsciiHexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(AsciiHexValue(text[i + 1]) * 16 + AsciiHexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The scheme of an absolute URL, lower case; empty for a relative one.
std::string SchemeOf(std::string_view url) {
  if (url.empty() || !IsAsciiLetter(url[0])) return {};
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return AsciiLowered(url.substr(0, i));
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A data: URL's bytes and whether its media type is SVG; false when it is not one.
bool DecodeDataUrl(std::string_view url, std::vector<uint8_t>& bytes, bool& svg) {
  const size_t comma = url.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string header = AsciiLowered(url.substr(5, comma - 5));
  const std::string_view body = url.substr(comma + 1);
  const size_t semicolon = header.find(';');
  svg = std::string(AsciiTrimmed(header.substr(0, semicolon))) == "image/svg+xml";
  const bool base64 = header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0;
  const std::string decoded = PercentDecoded(body);
  if (!base64) {
    bytes.assign(decoded.begin(), decoded.end());
    return true;
  }
  uint32_t accumulator = 0;
  int bits = 0;
  for (const char c : decoded) {
    if (IsAsciiWhitespace(c) || c == '=') continue;
    const int v = Base64Value(c);
    if (v < 0) return false;
    accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<uint8_t>(accumulator >> bits));
    }
  }
  return true;
}

}  // namespace

std::string FilePathToUrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\') {
      url += '/';
    } else if (IsAsciiLetter(c) || IsAsciiDigit(c) ||
               std::string_view("/-._~").find(c) != std::string_view::npos) {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
    }
  }
  return url;
}

std::string UrlPathToFilePath(std::string_view url) {
  const size_t end = url.find_first_of("?#");
  std::string path(url.substr(0, end));
  for (char& c : path) {
    if (c == '\\') c = '/';  // the URL parser takes a backslash for a slash
  }
  return PercentDecoded(path);
}

namespace {

// A valid non-negative integer (2.3.4.1) above 0, of at most 9 digits.
std::optional<double> PositiveInteger(std::string_view text) {
  const std::optional<uint32_t> n = AsciiDecimal(text, 9);
  return n && *n > 0 ? std::optional<double>(*n) : std::nullopt;
}

// A valid floating-point number (2.3.4.3): an optional '-', digits with an optional fraction or a
// fraction alone, an optional exponent; no '+' in front, no trailing '.'.
std::optional<double> FloatingPoint(std::string_view text) {
  size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  const size_t digits = at;
  while (at < text.size() && IsAsciiDigit(text[at])) ++at;
  bool any = at > digits;
  if (at < text.size() && text[at] == '.') {
    const size_t fraction = ++at;
    while (at < text.size() && IsAsciiDigit(text[at])) ++at;
    if (at == fraction) return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const size_t exponent = at;
    while (at < text.size() && IsAsciiDigit(text[at])) ++at;
    if (at == exponent) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// 4.8.4.3.11 Parsing a srcset attribute, step 13 (the descriptor parser): one density, or one
// width with an optional height; anything else drops the candidate. The letters are lower case
// only (Chromium probe: "2X" and "80W" drop it). A density of 0 is dropped too (Chromium's choice
// is the same either way, and it would divide by 0).
bool ParseDescriptors(const std::vector<std::string>& descriptors, TSrcsetCandidate& candidate) {
  bool density = false, width = false, height = false;
  for (const std::string& d : descriptors) {
    const char last = d.back();
    const std::string_view value = std::string_view(d).substr(0, d.size() - 1);
    if (last == 'w') {
      if (width || density) return false;
      const std::optional<double> w = PositiveInteger(value);
      if (!w) return false;
      width = true;
      candidate.Width = *w;
    } else if (last == 'x') {
      if (width || density || height) return false;
      const std::optional<double> x = FloatingPoint(value);
      if (!x || *x <= 0) return false;
      density = true;
      candidate.Density = *x;
    } else if (last == 'h') {
      if (height || density) return false;
      if (!PositiveInteger(value)) return false;
      height = true;
    } else {
      return false;
    }
  }
  return !height || width;
}

}  // namespace

// 4.8.4.3.11 Parsing a srcset attribute: candidates split at commas outside URLs and parentheses;
// a URL's trailing commas end its candidate.
std::vector<TSrcsetCandidate> ParseSrcset(std::string_view input) {
  std::vector<TSrcsetCandidate> candidates;
  size_t at = 0;
  for (;;) {
    while (at < input.size() && (IsAsciiWhitespace(input[at]) || input[at] == ',')) ++at;
    if (at >= input.size()) return candidates;
    const size_t urlBegin = at;
    while (at < input.size() && !IsAsciiWhitespace(input[at])) ++at;
    std::string_view url = input.substr(urlBegin, at - urlBegin);
    std::vector<std::string> descriptors;
    if (url.back() == ',') {
      while (!url.empty() && url.back() == ',') url.remove_suffix(1);
    } else {
      // The descriptor tokenizer.
      while (at < input.size() && IsAsciiWhitespace(input[at])) ++at;
      enum { InDescriptor, InParens, AfterDescriptor } state = InDescriptor;
      std::string current;
      for (;; ++at) {
        const bool end = at >= input.size();
        const char c = end ? '\0' : input[at];
        if (state == InDescriptor) {
          if (!end && IsAsciiWhitespace(c)) {
            if (!current.empty()) descriptors.push_back(std::move(current));
            current.clear();
            state = AfterDescriptor;
          } else if (end || c == ',') {
            if (!end) ++at;
            if (!current.empty()) descriptors.push_back(std::move(current));
            break;
          } else {
            current += c;
            if (c == '(') state = InParens;
          }
        } else if (state == InParens) {
          if (end) {
            descriptors.push_back(std::move(current));
            break;
          }
          current += c;
          if (c == ')') state = InDescriptor;
        } else {  // after a descriptor
          if (end) break;
          if (!IsAsciiWhitespace(c)) {
            state = InDescriptor;
            --at;
          }
        }
      }
    }
    TSrcsetCandidate candidate{std::string(url), 1, 0};
    if (!url.empty() && ParseDescriptors(descriptors, candidate)) {
      candidates.push_back(std::move(candidate));
    }
  }
}

// Chromium's choice (HTMLSrcsetParser's PickBestImageCandidate on a screen of one device pixel
// per CSS pixel): width descriptors become densities over the source size (src then does not
// count; a source size of 0 makes them infinite, and the picture 0 x 0); a candidate without a
// descriptor is 1x, and src joins as 1x after the srcset's; sorted by density, the first of each
// density kept; then the first density from 1 up, or the one above a density below 1, or the
// highest.
std::optional<TSrcsetCandidate> ChooseCandidate(std::vector<TSrcsetCandidate> candidates,
                                                std::optional<std::string_view> src,
                                                double sourceSize) {
  const bool widths = std::any_of(candidates.begin(), candidates.end(),
                                  [](const TSrcsetCandidate& c) { return c.Width > 0; });
  if (widths) {
    for (TSrcsetCandidate& c : candidates) {
      if (c.Width > 0) {
        c.Density = sourceSize > 0 ? c.Width / sourceSize : std::numeric_limits<double>::infinity();
      }
    }
  } else if (src && !src->empty()) {
    candidates.push_back({std::string(*src), 1, 0});
  }
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const TSrcsetCandidate& a, const TSrcsetCandidate& b) { return a.Density < b.Density; });
  std::vector<const TSrcsetCandidate*> unique;
  for (const TSrcsetCandidate& c : candidates) {
    if (unique.empty() || unique.back()->Density != c.Density) unique.push_back(&c);
  }
  size_t i = 0;
  for (; i + 1 < unique.size(); ++i) {
    const double next = unique[i + 1]->Density;
    if (next < 1) continue;
    const double current = unique[i]->Density;
    if (1 > current || 1 >= std::sqrt(current * next)) return *unique[i + 1];
    break;
  }
  return *unique[i];
}

int SideAtDensity(int side, double density) {
  const double sixtyFourths = std::round(side / density * 64);
  // A density of almost nothing makes a side beyond any int: it stays at the largest.
  const double whole = std::floor(sixtyFourths / 64);
  return whole >= double{std::numeric_limits<int>::max()} ? std::numeric_limits<int>::max()
                                                          : static_cast<int>(whole);
}

TPictureRef ResolvePicture(const TPictureElement& element, const TPageContext& page) {
  TPictureRef ref;
  std::string url;
  const std::optional<std::string_view> src =
      element.Kind != TElementKind::PictureSource && element.Src
          ? std::optional<std::string_view>(AsciiTrimmed(element.Src->Value))
          : std::nullopt;
  if (element.Kind != TElementKind::InputImage && element.Srcset) {
    // With a srcset, src is one more candidate (Chromium probe: a 1x candidate of the srcset
    // wins over it).
    const TSourceSize sourceSize = EvaluateSizes(
        element.Sizes ? std::optional<std::string_view>(element.Sizes->Value) : std::nullopt);
    const auto candidate =
        ChooseCandidate(ParseSrcset(element.Srcset->Value), src, sourceSize.Pixels);
    if (!candidate) return ref;
    url = candidate->Url;
    ref.Density = candidate->Density;
    // With width descriptors the picture is as wide as the source size.
    ref.WindowDecides = candidate->Width > 0 && sourceSize.DependsOnWindow;
  } else if (src && !src->empty()) {
    url = std::string(*src);
  } else {
    return ref;
  }
  ResolveUrl(url, page, ref);
  return ref;
}

// The file under a --map folder that an absolute URL names (the longest prefix wins).
std::optional<std::string> MappedFile(std::string_view url, const TPageContext& page) {
  const std::pair<std::string, std::string>* best = nullptr;
  for (const auto& map : page.Maps) {
    if (url.starts_with(map.first) && (best == nullptr || map.first.size() > best->first.size())) {
      best = &map;
    }
  }
  if (best == nullptr) return std::nullopt;
  return LexicallyNormal(JoinPath(best->second, UrlPathToFilePath(url.substr(best->first.size()))));
}

// A relative URL against an absolute base ("https://example.com/blog/" and "img/a.png").
std::string AgainstAbsoluteBase(std::string_view base, std::string_view url) {
  const size_t hostStart = base.find("//");
  const size_t pathStart =
      hostStart == std::string_view::npos ? base.size() : base.find('/', hostStart + 2);
  const std::string_view origin = base.substr(0, std::min(pathStart, base.size()));
  if (url.starts_with("/")) return std::string(origin) + std::string(url);
  const std::string_view path = base.substr(origin.size());
  const std::string_view folder = path.substr(0, path.rfind('/') + 1);
  return std::string(origin) + (folder.empty() ? "/" : std::string(folder)) + std::string(url);
}

void ResolveUrl(const std::string& url, const TPageContext& page, TPictureRef& ref) {
  ref.Url = url;
  const std::string scheme = SchemeOf(url);
  // A URL of the site's own, written whole or against an absolute base, is a file by --map.
  if (!page.Maps.empty() && scheme != "data") {
    std::string absolute = url;
    if (scheme.empty() && !url.starts_with("//") && page.BaseHref) {
      const std::string base(AsciiTrimmed(*page.BaseHref));
      if (!SchemeOf(base).empty() || base.starts_with("//")) {
        absolute = AgainstAbsoluteBase(base, url);
      }
    }
    if (const std::optional<std::string> file = MappedFile(absolute, page)) {
      ref.Kind = TPictureRef::TKind::File;
      ref.Path = *file;
      return;
    }
  }
  if (scheme == "data") {
    ref.Kind = DecodeDataUrl(url, ref.Bytes, ref.DeclaredSvg) ? TPictureRef::TKind::Data
                                                              : TPictureRef::TKind::None;
    return;
  }
  if (!scheme.empty() || url.starts_with("//") || url.starts_with("\\\\") ||
      url.starts_with("/\\") || url.starts_with("\\/")) {
    ref.Kind = TPictureRef::TKind::Remote;
    return;
  }
  std::string path = UrlPathToFilePath(url);
  std::string resolved;
  if (path.starts_with("/")) {
    resolved = JoinPath(page.Root, path.substr(1));
  } else {
    std::string from = page.PageFolder.empty() ? std::string(".") : page.PageFolder;
    if (page.BaseHref) {
      // A relative base moves the page's folder; an absolute one makes every URL remote.
      const std::string base(AsciiTrimmed(*page.BaseHref));
      if (!SchemeOf(base).empty() || base.starts_with("//")) {
        ref.Kind = TPictureRef::TKind::Remote;
        return;
      }
      const std::string basePath = UrlPathToFilePath(base);
      const std::string baseFolder = basePath.substr(0, basePath.rfind('/') + 1);
      from = baseFolder.starts_with("/") ? JoinPath(page.Root, baseFolder.substr(1))
                                         : JoinPath(from, baseFolder);
    }
    resolved = JoinPath(from, path);
  }
  ref.Kind = TPictureRef::TKind::File;
  ref.Path = LexicallyNormal(resolved);
}

}  // namespace qv::pages
