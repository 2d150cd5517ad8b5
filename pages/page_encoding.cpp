/*
 * Decides whether a page is read as UTF-8, as windows-1252 or as another encoding, and turns a
 * URL's bytes into UTF-8 to suit. Detection goes from the strongest sign to the weakest: a
 * byte-order mark, then a label in a <meta>, then whether the bytes are valid UTF-8. The label is
 * collected by a token sink that the tokenizer feeds, and EncodingOfLabel maps it to an encoding.
 * UrlAsRequested takes an encoding of that kind as its argument; nothing is kept between calls.
 */
#include "pages/page_encoding.h"

#include <algorithm>
#include <optional>

#include "pages/html_tokenizer.h"
#include "platform/ascii.h"
#include "platform/utf8.h"

namespace qv::pages {
namespace {

// One bad sequence anywhere makes the whole text not UTF-8; an empty text passes.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// WHATWG Encoding's labels of the two encodings that matter here.
std::optional<TPageEncoding> EncodingOfLabel(std::string_view label) {
  const std::string l = AsciiLowered(AsciiTrimmed(label));
  // A blank label gives nothing rather than Other, so DetectPageEncoding goes on to judge the
  // bytes; an unknown label gives Other and ends the detection.
  if (l.empty()) return std::nullopt;
  static constexpr std::string_view kUtf8[] = {
      "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
  // The Latin-1 and ASCII labels belong here because the standard decodes them all as
  // windows-1252.
  static constexpr std::string_view k1252[] = {
      "windows-1252", "iso-8859-1", "latin1",     "ascii",           "us-ascii",      "l1",
      "cp1252",       "iso8859-1",  "iso_8859-1", "x-cp1252",        "cp819",         "csisolatin1",
      "ibm819",       "iso-ir-100", "iso88591",   "iso_8859-1:1987", "ansi_x3.4-1968"};
  if (std::find(std::begin(kUtf8), std::end(kUtf8), l) != std::end(kUtf8)) {
    return TPageEncoding::Utf8;
  }
  if (std::find(std::begin(k1252), std::end(k1252), l) != std::end(k1252)) {
    return TPageEncoding::Windows1252;
  }
  return TPageEncoding::Other;
}

// The charset of a content-type value ("text/html; charset=iso-8859-1").
std::optional<std::string> CharsetOfContent(std::string_view content) {
  const std::string lower = AsciiLowered(content);
  const size_t at = lower.find("charset");
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + 7;
  while (i < lower.size() && IsAsciiWhitespace(lower[i])) ++i;
  if (i >= lower.size() || lower[i] != '=') return std::nullopt;
  ++i;
  while (i < lower.size() && IsAsciiWhitespace(lower[i])) ++i;
  const char quote = i < lower.size() && (lower[i] == '"' || lower[i] == '\'') ? lower[i] : 0;
  if (quote != 0) ++i;
  size_t end = i;
  // For "text/html; charset=iso-8859-1", "charset" is found at 11, the "=" at 18, and the value
  // runs from 19 to 29, the end of the text.
  while (end < lower.size() && lower[end] != quote && lower[end] != ';' &&
         (quote != 0 || !IsAsciiWhitespace(lower[end]))) {
    ++end;
  }
  // Lowering ASCII letters changes no lengths, so offsets found in the lowered copy also fit the
  // original.
  return std::string(content.substr(i, end - i));
}

// The first <meta> that names a charset, read by our tokenizer over the first 1024 bytes.
class TMetaCharset final : public THtmlTokenSink {
 public:
  std::optional<std::string> Label;
  void OnTag(const THtmlTag& tag) override {
    // The first label found stands; later tags cannot replace it.
    if (Label || tag.EndTag || tag.Name != "meta") return;
    std::optional<std::string> charset, content;
    bool contentType = false;
    for (const THtmlAttribute& a : tag.Attributes) {
      // HTML keeps the first of two attributes with the same name.
      if (a.Repeated) continue;
      if (a.Name == "charset") charset = a.Value;
      if (a.Name == "content") content = a.Value;
      if (a.Name == "http-equiv") contentType = AsciiLowered(a.Value) == "content-type";
    }
    // Decided after the loop, since the attributes may come in any order and charset wins over
    // content.
    if (charset) {
      Label = charset;
    } else if (contentType && content) {
      Label = CharsetOfContent(*content);
    }
  }
};

}  // namespace

TPageEncoding DetectPageEncoding(std::span<const uint8_t> page) {
  if (page.size() >= 3 && page[0] == 0xEF && page[1] == 0xBB && page[2] == 0xBF) {
    return TPageEncoding::Utf8;
  }
  TMetaCharset meta;
  // A <meta> that lies beyond these bytes has no say.
  THtmlTokenizer(page.first(std::min<size_t>(page.size(), 1024)), meta).Run();
  if (meta.Label) {
    if (const std::optional<TPageEncoding> encoding = EncodingOfLabel(*meta.Label)) {
      return *encoding;
    }
  }
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  return IsUtf8(text) ? TPageEncoding::Utf8 : TPageEncoding::Windows1252;
}

std::string UrlAsRequested(std::string_view url, TPageEncoding encoding) {
  if (encoding == TPageEncoding::Other) return std::string(url);
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size();) {
    const auto b = static_cast<uint8_t>(url[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (encoding == TPageEncoding::Windows1252) {
      // Each byte is one character here: 0xE9 becomes U+00E9, written as the two bytes C3 A9, so
      // the result can outgrow the reserved size.
      AppendUtf8(out, Windows1252CodePoint(b));
      ++i;
    } else if (const size_t n = Utf8SequenceLength(url.substr(i))) {
      out.append(url.substr(i, n));
      i += n;
    } else {
      // Moving on by a single byte lets a valid sequence right after the bad one still be copied
      // whole.
      AppendUtf8(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

}  // namespace qv::pages
