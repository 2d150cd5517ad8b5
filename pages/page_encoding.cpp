/*
 * Works out which encoding a page's bytes are in and turns runs of those bytes into UTF-8.
 * Detection goes from the strongest sign to the weakest: a UTF-8 byte order mark, then the first
 * <meta> that names a charset, then whether all the bytes are valid UTF-8, with windows-1252 as
 * the last resort. A label found in a <meta> is looked up in the table of encodings, and the name
 * in that table is what decoding later chooses its branch by.
 */
#include "pages/page_encoding.h"

#include <algorithm>
#include <optional>

#include "pages/html_tokenizer.h"
#include "platform/ascii.h"
#include "platform/system.h"
#include "platform/utf8.h"

namespace qv::pages {
namespace {

// Stops at the first byte that begins no valid sequence; empty text counts as UTF-8.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8SequenceLength(text.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The WHATWG Encoding standard's encodings and their labels (separated by spaces).
struct TEncodingLabels {
  // Compared literally during detection and decoding and handed to the platform's decoder, so its
  // spelling, case included, matters.
  std::string_view Name;
  std::string_view Labels;
};

// Labels must be in lower case with single spaces between them: the lookup lowers the page's label
// and compares whole words.
constexpr TEncodingLabels kEncodings[] = {
    {"UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
     "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
     "latin5 windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    {"Big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    {"replacement", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

// The charset of a content-type value ("text/html; charset=iso-8859-1").
std::optional<std::string> CharsetOfContent(std::string_view content) {
  // Positions found in the lowered copy are used on content itself, so lowering must keep the
  // length. In "text/html; charset=iso-8859-1", charset is at 11, the '=' at 18, and the value
  // runs from 19 to 29.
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
  // Without an opening quote white space ends the value too; inside quotes it belongs to the
  // value. The result may be empty, which the label lookup answers with unknown.
  while (end < lower.size() && lower[end] != quote && lower[end] != ';' &&
         (quote != 0 || !IsAsciiWhitespace(lower[end]))) {
    ++end;
  }
  return std::string(content.substr(i, end - i));
}

// The first <meta> that names a charset, read by our tokenizer over the first 1024 bytes.
class TMetaCharset final : public THtmlTokenSink {
 public:
  std::optional<std::string> Label;
  void OnTag(const THtmlTag& tag) override {
    // Once a label is held, later tags are passed over.
    if (Label || tag.EndTag || tag.Name != "meta") return;
    std::optional<std::string> charset, content;
    bool contentType = false;
    // The attributes are all gathered before anything is decided, so content may stand before or
    // after http-equiv. A repeated attribute is skipped because browsers drop it.
    for (const THtmlAttribute& a : tag.Attributes) {
      if (a.Repeated) continue;
      if (a.Name == "charset") charset = a.Value;
      if (a.Name == "content") content = a.Value;
      if (a.Name == "http-equiv") contentType = AsciiLowered(a.Value) == "content-type";
    }
    // A charset attribute wins over content, which counts only beside http-equiv="content-type".
    if (charset) {
      Label = charset;
    } else if (contentType && content) {
      Label = CharsetOfContent(*content);
    }
  }
};

}  // namespace

TPageEncoding EncodingOfLabel(std::string_view label) {
  const std::string l = AsciiLowered(AsciiTrimmed(label));
  // Neither could equal a word of the table.
  if (l.empty() || l.find(' ') != std::string::npos) return {TPageEncoding::kUnknown};
  for (const TEncodingLabels& e : kEncodings) {
    for (size_t at = 0; at <= e.Labels.size();) {
      // The last word has no space after it, so find gives npos and min cuts it to the string's
      // end; at then passes the size and the loop stops. For " CP866 " the IBM866 row is tried as
      // "866" (0 to 3), then "cp866" (4 to 9), which matches.
      const size_t end = std::min(e.Labels.find(' ', at), e.Labels.size());
      if (e.Labels.substr(at, end - at) == l) return {e.Name};
      at = end + 1;
    }
  }
  return {TPageEncoding::kUnknown};
}

TPageEncoding DetectPageEncoding(std::span<const uint8_t> page) {
  if (page.size() >= 3 && page[0] == 0xEF && page[1] == 0xBB && page[2] == 0xBF) return {};
  TMetaCharset meta;
  // A <meta> cut off by the 1024-byte limit yields no tag and so names nothing.
  THtmlTokenizer(page.first(std::min<size_t>(page.size(), 1024)), meta).Run();
  if (meta.Label) {
    // A <meta> that can be read byte by byte as ASCII cannot stand in a UTF-16 page, so such a
    // label is taken as UTF-8. An unknown label falls through to the test of the bytes.
    const TPageEncoding encoding = EncodingOfLabel(*meta.Label);
    // The prescan's own corrections of what a <meta> names.
    if (encoding.Name == "UTF-16BE" || encoding.Name == "UTF-16LE") return {};
    if (encoding.Name == "x-user-defined") return {"windows-1252"};
    if (encoding.Name != TPageEncoding::kUnknown) return encoding;
  }
  // The whole page is tested, not just its start: a lone 0xE9 before a '<' near the end is enough
  // for windows-1252, while a pure ASCII page is UTF-8.
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  return IsUtf8(text) ? TPageEncoding{} : TPageEncoding{"windows-1252"};
}

// Appends to utf8 and keeps what it already holds.
void TPageDecoder::Decode(std::string_view bytes, std::string& utf8) const {
  if (encoding_.Name == "windows-1252") {
    // The cast matters where char is signed: 0xE9 would otherwise arrive as a negative number.
    for (const char c : bytes) AppendUtf8(utf8, Windows1252CodePoint(static_cast<uint8_t>(c)));
    return;
  }
  if (encoding_.Name == "UTF-8") {
    for (size_t i = 0; i < bytes.size();) {
      if (const size_t n = Utf8SequenceLength(bytes.substr(i))) {
        utf8.append(bytes.substr(i, n));
        i += n;
      } else {
        // Each byte that starts no valid sequence becomes one U+FFFD, and reading resumes at the
        // next byte, so "a", 0xFF, "b" keeps both letters.
        AppendUtf8(utf8, 0xFFFD);
        ++i;
      }
    }
    return;
  }
  // An unknown name never reaches the platform's decoder. When that decoder fails, the bytes are
  // appended as written, which relies on it having added nothing to utf8 by then.
  if (encoding_.Name == TPageEncoding::kUnknown ||
      !sys::DecodeToUtf8(encoding_.Name, bytes, utf8)) {
    utf8.append(bytes);
  }
}

}  // namespace qv::pages
