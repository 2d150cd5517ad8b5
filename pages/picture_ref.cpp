#include "pages/picture_ref.h"

#include <cmath>
#include <filesystem>

#include "platform/ascii.h"

namespace qv::pages {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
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

std::string UrlPathToFilePath(std::string_view url) {
  const size_t end = url.find_first_of("?#");
  std::string path(url.substr(0, end));
  for (char& c : path) {
    if (c == '\\') c = '/';  // the URL parser takes a backslash for a slash
  }
  return PercentDecoded(path);
}

std::optional<TSrcsetCandidate> ChooseSrcsetCandidate(std::string_view srcset, bool firstOnly) {
  std::vector<TSrcsetCandidate> candidates;
  bool widthDescriptors = false;
  size_t at = 0;
  while (at < srcset.size()) {
    while (at < srcset.size() && (IsAsciiWhitespace(srcset[at]) || srcset[at] == ',')) ++at;
    if (at >= srcset.size()) break;
    const size_t urlBegin = at;
    while (at < srcset.size() && !IsAsciiWhitespace(srcset[at])) ++at;
    std::string_view url = srcset.substr(urlBegin, at - urlBegin);
    bool ended = false;
    while (!url.empty() && url.back() == ',') {
      url.remove_suffix(1);
      ended = true;
    }
    std::string descriptor;
    if (!ended) {
      int parens = 0;
      while (at < srcset.size()) {
        const char c = srcset[at];
        if (c == '(') ++parens;
        if (c == ')' && parens > 0) --parens;
        if (c == ',' && parens == 0) break;
        descriptor += c;
        ++at;
      }
    }
    TSrcsetCandidate candidate{std::string(url), 1};
    const std::string_view d = AsciiTrimmed(descriptor);
    if (!d.empty() && (d.back() == 'x' || d.back() == 'X')) {
      const std::string number(d.substr(0, d.size() - 1));
      char* endOfNumber = nullptr;
      const double density = std::strtod(number.c_str(), &endOfNumber);
      if (endOfNumber != nullptr && *endOfNumber == '\0' && density > 0 && std::isfinite(density)) {
        candidate.Density = density;
      }
    } else if (!d.empty() && (d.back() == 'w' || d.back() == 'W')) {
      widthDescriptors = true;
    }
    if (!candidate.Url.empty()) candidates.push_back(candidate);
  }
  if (candidates.empty()) return std::nullopt;
  if (firstOnly || widthDescriptors) {
    TSrcsetCandidate first = candidates.front();
    if (widthDescriptors) first.Density = 1;
    return first;
  }
  const TSrcsetCandidate* lowestAbove = nullptr;
  const TSrcsetCandidate* highest = nullptr;
  for (const TSrcsetCandidate& c : candidates) {
    if (c.Density == 1) return c;
    if (c.Density > 1 && (lowestAbove == nullptr || c.Density < lowestAbove->Density)) {
      lowestAbove = &c;
    }
    if (highest == nullptr || c.Density > highest->Density) highest = &c;
  }
  return lowestAbove != nullptr ? *lowestAbove : *highest;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/' && !name.empty()) joined += '/';
  joined += name;
  return joined;
}

// As std::filesystem's lexically_normal for '/' paths, without its allocations per component: no
// empty or "." parts, ".." taking away the part before it (at the root, nothing), "." for a path
// that comes to nothing.
std::string LexicallyNormal(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  bool trailingSlash = false;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    trailingSlash = part.empty() || part == "." || part == "..";
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
        trailingSlash = false;
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
      trailingSlash = false;
    }
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (parts.empty()) return absolute ? out : path.empty() ? "" : ".";
  if (trailingSlash && parts.back() != "..") out += '/';
  return out;
}

TPictureRef ResolvePicture(const TPictureElement& element, const TPageContext& page) {
  TPictureRef ref;
  std::string url;
  if (element.Kind != TElementKind::PictureSource && element.Src &&
      !AsciiTrimmed(element.Src->Value).empty()) {
    url = std::string(AsciiTrimmed(element.Src->Value));
  } else if (element.Kind != TElementKind::InputImage && element.Srcset) {
    const auto candidate =
        ChooseSrcsetCandidate(element.Srcset->Value, element.Kind == TElementKind::PictureSource);
    if (!candidate) return ref;
    url = candidate->Url;
    ref.Density = candidate->Density;
  } else {
    return ref;
  }
  ref.Url = url;
  const std::string scheme = SchemeOf(url);
  if (scheme == "data") {
    ref.Kind = DecodeDataUrl(url, ref.Bytes, ref.DeclaredSvg) ? TPictureRef::TKind::Data
                                                              : TPictureRef::TKind::None;
    return ref;
  }
  if (!scheme.empty() || url.starts_with("//") || url.starts_with("\\\\") ||
      url.starts_with("/\\") || url.starts_with("\\/")) {
    ref.Kind = TPictureRef::TKind::Remote;
    return ref;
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
        return ref;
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
  return ref;
}

}  // namespace qv::pages
