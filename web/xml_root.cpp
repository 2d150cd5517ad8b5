#include "web/xml_root.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ascii.h"
#include "platform/c_handle.h"
#include "platform/utf8.h"

namespace qv::web {
namespace {

constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespaceUri = "http://www.w3.org/2000/xmlns/";
// Beyond this many attributes on one element the plain reader leaves the duplicate checks to
// expat, whose are not quadratic.
constexpr size_t kMaxPlainAttributes = 64;
// Character references of more digits than this go to expat (no overflow to think about).
constexpr size_t kMaxReferenceDigits = 7;

// The entities XML predefines, and their characters.
constexpr std::pair<std::string_view, char> kPredefinedEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

bool IsPredefinedEntity(std::string_view name) {
  return std::any_of(std::begin(kPredefinedEntities), std::end(kPredefinedEntities),
                     [&](const auto& entity) { return entity.first == name; });
}

// ---- expat ----

struct TExpatRoot {
  XML_Parser Parser = nullptr;
  bool Seen = false;
  TXmlRoot Root;
  // Where expat skips a reference to an entity nobody declared (a document with an external
  // subset, or parameter entities, lets it), the browser stops: a general entity must be
  // declared in the document, but for the names of HTML under an XHTML document type.
  bool XhtmlDocumentType = false;
  bool MaySkip = false;  // an external subset, or an internal one that may hold parameter entities
  std::vector<std::string> Declared;  // general entities, sorted when the subset ends
  bool UndeclaredEntity = false;
  bool InStartTag = false;  // the default handler then gets the tag's own bytes
};

// The public identifiers under which Blink gives entities the names of HTML.
bool IsXhtmlPublicId(std::string_view id) {
  for (const std::string_view xhtml :
       {"-//W3C//DTD XHTML 1.0 Transitional//EN", "-//W3C//DTD XHTML 1.1//EN",
        "-//W3C//DTD XHTML 1.0 Strict//EN", "-//W3C//DTD XHTML 1.0 Frameset//EN",
        "-//W3C//DTD XHTML Basic 1.0//EN", "-//W3C//DTD XHTML 1.1 plus MathML 2.0//EN",
        "-//W3C//DTD XHTML 1.1 plus MathML 2.0 plus SVG 1.1//EN", "-//W3C//DTD MathML 2.0//EN",
        "-//WAPFORUM//DTD XHTML Mobile 1.0//EN", "-//WAPFORUM//DTD XHTML Mobile 1.1//EN",
        "-//WAPFORUM//DTD XHTML Mobile 1.2//EN"}) {
    if (id == xhtml) return true;
  }
  return false;
}

void Undeclared(TExpatRoot& reading) {
  reading.UndeclaredEntity = true;
  XML_StopParser(reading.Parser, XML_FALSE);
}

void XMLCALL OnStartDoctype(void* data, const XML_Char*, const XML_Char* systemId,
                            const XML_Char* publicId, int hasInternalSubset) {
  auto& reading = *static_cast<TExpatRoot*>(data);
  reading.XhtmlDocumentType = publicId != nullptr && IsXhtmlPublicId(publicId);
  reading.MaySkip = (systemId != nullptr || hasInternalSubset) && !reading.XhtmlDocumentType;
}

void XMLCALL OnEndDoctype(void* data) {
  auto& reading = *static_cast<TExpatRoot*>(data);
  std::sort(reading.Declared.begin(), reading.Declared.end());
}

void XMLCALL OnEntityDeclaration(void* data, const XML_Char* name, int isParameterEntity,
                                 const XML_Char*, int, const XML_Char*, const XML_Char*,
                                 const XML_Char*, const XML_Char*) {
  if (!isParameterEntity) static_cast<TExpatRoot*>(data)->Declared.emplace_back(name);
}

void XMLCALL OnSkippedEntity(void* data, const XML_Char*, int isParameterEntity) {
  auto& reading = *static_cast<TExpatRoot*>(data);
  if (!isParameterEntity && reading.MaySkip) Undeclared(reading);
}

// A start tag's bytes (XML_DefaultCurrent): its attribute values' references to undeclared
// entities, which expat drops without a word.
void XMLCALL OnDefault(void* data, const XML_Char* text, int length) {
  auto& reading = *static_cast<TExpatRoot*>(data);
  if (!reading.InStartTag) return;
  const std::string_view tag(text, static_cast<size_t>(length));
  for (size_t at = tag.find('&'); at != std::string_view::npos; at = tag.find('&', at + 1)) {
    const size_t end = tag.find(';', at);
    if (end == std::string_view::npos || tag[at + 1] == '#') continue;
    const std::string_view name = tag.substr(at + 1, end - at - 1);
    if (IsPredefinedEntity(name)) continue;
    if (!std::binary_search(reading.Declared.begin(), reading.Declared.end(), name)) {
      Undeclared(reading);
      return;
    }
  }
}

void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = *static_cast<TExpatRoot*>(data);
  if (reading.MaySkip) {
    reading.InStartTag = true;
    XML_DefaultCurrent(reading.Parser);
    reading.InStartTag = false;
  }
  if (reading.Seen) return;
  reading.Seen = true;
  reading.Root.Name = name;
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
    reading.Root.Attributes.push_back({a[0], a[1]});
}

using TExpatParser = TCHandle<std::remove_pointer_t<XML_Parser>, XML_ParserFree>;

bool HasUtf16ByteOrderMark(TBytes document) {
  return document.size() >= 2 && ((document[0] == 0xFF && document[1] == 0xFE) ||
                                  (document[0] == 0xFE && document[1] == 0xFF));
}

// ---- the plain reader ----

constexpr bool IsNameStart(uint8_t c) {
  return IsAsciiLetter(static_cast<char>(c)) || c == '_';
}
constexpr bool IsNameChar(uint8_t c) {
  return IsNameStart(c) || IsAsciiDigit(static_cast<char>(c)) || c == '.' || c == '-';
}
constexpr bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An XML 1.0 character, as a character reference may name one.
constexpr bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The bytes of character data: most are plain; the rest stop the plain loops.
enum TByteClass : uint8_t { kPlain, kMarkup, kControl, kNonAscii };
constexpr auto kByteClasses = [] {
  std::array<TByteClass, 256> classes{};
  for (size_t c = 0; c < 0x20; ++c) classes[c] = kControl;
  classes['\t'] = classes['\n'] = classes['\r'] = kPlain;
  classes['<'] = classes['&'] = classes[']'] = kMarkup;
  for (size_t c = 0x80; c < 0x100; ++c) classes[c] = kNonAscii;
  return classes;
}();

// The bytes of names, for the loops that step over ASCII name characters a byte at a time.
enum TNameByte : uint8_t { kNotName, kNameStartByte, kNameByte, kNameColon, kNameNonAscii };
constexpr auto kNameBytes = [] {
  std::array<TNameByte, 256> bytes{};
  for (size_t c = 0; c < 0x80; ++c) {
    if (IsNameStart(static_cast<uint8_t>(c))) {
      bytes[c] = kNameStartByte;
    } else if (IsNameChar(static_cast<uint8_t>(c))) {
      bytes[c] = kNameByte;
    }
  }
  bytes[':'] = kNameColon;
  for (size_t c = 0x80; c < 0x100; ++c) bytes[c] = kNameNonAscii;
  return bytes;
}();
constexpr bool IsAsciiNameByte(TNameByte kind) {
  return kind == kNameStartByte || kind == kNameByte;
}

// The bytes an attribute value's loop stops at: both quotes, markup, references, the white
// space that normalisation turns into spaces, controls and bytes above ASCII.
constexpr auto kValueStops = [] {
  std::array<bool, 256> stops{};
  for (size_t c = 0; c < 0x20; ++c) stops[c] = true;
  stops['"'] = stops['\''] = stops['<'] = stops['&'] = true;
  for (size_t c = 0x80; c < 0x100; ++c) stops[c] = true;
  return stops;
}();

}  // namespace

bool ParseXmlReference(const uint8_t*& at, const uint8_t* end, uint32_t& codePoint) {
  if (at < end && *at == '#') {
    ++at;
    const bool hex = at < end && *at == 'x';
    if (hex) ++at;
    const uint8_t* const digits = at;
    uint32_t value = 0;
    while (at < end && at - digits < static_cast<ptrdiff_t>(kMaxReferenceDigits + 1)) {
      const int digit = hex ? AsciiHexValue(static_cast<char>(*at))
                            : (IsAsciiDigit(static_cast<char>(*at)) ? *at - '0' : -1);
      if (digit < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      ++at;
    }
    if (at == digits || at - digits > static_cast<ptrdiff_t>(kMaxReferenceDigits)) return false;
    if (at == end || *at != ';' || !IsXmlChar(value)) return false;
    ++at;
    codePoint = value;
    return true;
  }
  const std::string_view rest(reinterpret_cast<const char*>(at), static_cast<size_t>(end - at));
  for (const auto& [name, c] : kPredefinedEntities) {
    if (rest.starts_with(name) && rest.size() > name.size() && rest[name.size()] == ';') {
      at += name.size() + 1;
      codePoint = static_cast<uint8_t>(c);
      return true;
    }
  }
  return false;
}

namespace {

// A name as the reader takes it: at most one colon, between a prefix and a local part that both
// start as names do.
struct TQName {
  std::string_view Raw, Prefix, Local;
};

// Reads a document from its first byte to its last, as a well-formedness check in namespace mode
// would, and keeps the root element. Every method answers false where the document is not plain
// or not well-formed: the caller then asks expat.
class TPlainXmlReader {
 public:
  explicit TPlainXmlReader(TBytes document)
      : at_(document.data()), end_(document.data() + document.size()) {
    // Room for a usual drawing's tags, made once rather than grown.
    attributes_.reserve(16);
    open_.reserve(16);
  }

  bool NonAsciiNames() const { return nonAsciiName_; }

  std::optional<TXmlRoot> Read() {
    if (Starts("\xEF\xBB\xBF")) at_ += 3;
    if (Starts("<?xml") && end_ - at_ > 5 && IsSpace(at_[5]) && !ReadXmlDeclaration())
      return std::nullopt;
    if (!ReadMisc(true)) return std::nullopt;
    if (!ReadStartTag()) return std::nullopt;
    while (!open_.empty()) {
      if (!ReadText()) return std::nullopt;
      // ReadText stops at '<', before the end.
      bool read = false;
      if (Starts("</")) {
        read = ReadEndTag();
      } else if (Starts("<!--")) {
        read = ReadComment();
      } else if (Starts("<![CDATA[")) {
        read = ReadCdata();
      } else if (Starts("<?")) {
        read = ReadProcessingInstruction();
      } else {
        read = ReadStartTag();
      }
      if (!read) return std::nullopt;
    }
    if (!ReadMisc(false)) return std::nullopt;
    return std::move(root_);
  }

 private:
  struct TOpenElement {
    std::string_view RawName;
    size_t BindingsBefore;
  };
  struct TBinding {
    std::string_view Prefix, Uri;  // the default namespace under an empty prefix; "" unbinds
  };
  struct TAttribute {
    TQName Name;
    const uint8_t* Value;
    const uint8_t* ValueEnd;
    bool Plain;  // no reference, tab or line break: the value as written
    std::string_view Uri;
  };

  bool Starts(std::string_view text) const {
    return static_cast<size_t>(end_ - at_) >= text.size() &&
           std::equal(text.begin(), text.end(), at_,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  }
  bool SkipSpace() {
    const uint8_t* const from = at_;
    while (at_ < end_ && IsSpace(*at_)) ++at_;
    return at_ != from;
  }
  static std::string_view View(const uint8_t* from, const uint8_t* to) {
    return {reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)};
  }

  // Eq and a value's opening quote: S? '=' S? and " or '.
  bool ReadEqualsAndQuote(uint8_t& quote) {
    // Usually written without spaces: =" or ='.
    if (end_ - at_ >= 2 && at_[0] == '=' && (at_[1] == '"' || at_[1] == '\'')) {
      quote = at_[1];
      at_ += 2;
      return true;
    }
    SkipSpace();
    if (at_ == end_ || *at_ != '=') return false;
    ++at_;
    SkipSpace();
    return ReadOpeningQuote(quote);
  }
  bool ReadOpeningQuote(uint8_t& quote) {
    if (at_ == end_ || (*at_ != '"' && *at_ != '\'')) return false;
    quote = *at_++;
    return true;
  }

  // One character at a byte of 0x80 or more: well-formed UTF-8 and an XML character.
  bool ReadNonAscii() {
    const size_t length = Utf8SequenceLength(View(at_, end_));
    // U+FFFE and U+FFFF are no XML characters.
    if (length == 0 || (length == 3 && at_[0] == 0xEF && at_[1] == 0xBF && at_[2] >= 0xBE))
      return false;
    at_ += length;
    return true;
  }

  // Characters up to the end marker (a comment's, a section's, an instruction's), past it.
  bool ReadCharactersUntil(std::string_view marker) {
    while (at_ < end_) {
      if (*at_ == static_cast<uint8_t>(marker[0]) && Starts(marker)) {
        at_ += marker.size();
        return true;
      }
      if (!ReadCharacter()) return false;
    }
    return false;
  }
  bool ReadCharacter() {
    switch (kByteClasses[*at_]) {
      case kControl:
        return false;
      case kNonAscii:
        return ReadNonAscii();
      default:
        ++at_;
        return true;
    }
  }

  // The bytes of the name character at p (a start character where start), 0 for none: ASCII
  // letters, digits, '_', '-', '.', and above ASCII XML 1.0's fifth edition, as the browser's
  // parser takes it (expat keeps to the older tables).
  size_t NameCharAt(const uint8_t* p, bool start) {
    if (p == end_) return 0;
    if (*p < 0x80) return (start ? IsNameStart(*p) : IsNameChar(*p)) ? 1 : 0;
    const size_t length = Utf8SequenceLength(View(p, end_));
    if (length == 0) return 0;
    uint32_t c = p[0] & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
    const bool isStart = (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
                         (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
                         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
                         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
                         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
                         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
    const bool isChar =
        isStart || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
    if (!(start ? isStart : isChar)) return 0;
    nonAsciiName_ = true;
    return length;
  }

  // A name: the usual one, ASCII without a colon, stepped over in one loop; any other from its
  // start again by ReadQualifiedName.
  [[gnu::always_inline]] bool ReadName(TQName& name) {
    const uint8_t* p = at_;
    if (p == end_ || kNameBytes[*p] != kNameStartByte) return ReadQualifiedName(name);
    ++p;
    while (p < end_ && IsAsciiNameByte(kNameBytes[*p])) ++p;
    if (p < end_ && (kNameBytes[*p] == kNameColon || kNameBytes[*p] == kNameNonAscii))
      return ReadQualifiedName(name);
    name.Raw = View(at_, p);
    name.Prefix = {};
    name.Local = name.Raw;
    at_ = p;
    return true;
  }

  bool ReadQualifiedName(TQName& name) {
    const uint8_t* const from = at_;
    const uint8_t* colon = nullptr;
    size_t length = at_ < end_ && kNameBytes[*at_] == kNameStartByte ? 1 : NameCharAt(at_, true);
    if (length == 0) return false;
    at_ += length;
    while (at_ < end_) {
      const TNameByte kind = kNameBytes[*at_];
      if (IsAsciiNameByte(kind)) {
        ++at_;
      } else if (kind == kNameColon) {
        if (colon != nullptr || NameCharAt(at_ + 1, true) == 0) return false;
        colon = at_++;
      } else if (kind == kNameNonAscii && (length = NameCharAt(at_, false)) > 0) {
        at_ += length;
      } else {
        break;
      }
    }
    name.Raw = View(from, at_);
    name.Prefix = colon ? View(from, colon) : std::string_view{};
    name.Local = colon ? View(colon + 1, at_) : name.Raw;
    return true;
  }

  // Comments, processing instructions and white space before the root (prolog) or after it;
  // stops at the root's '<' or, after the root, at the end.
  bool ReadMisc(bool prolog) {
    for (;;) {
      SkipSpace();
      if (at_ == end_) return !prolog;
      if (Starts("<!--")) {
        if (!ReadComment()) return false;
      } else if (Starts("<?")) {
        if (!ReadProcessingInstruction()) return false;
      } else if (prolog && !doctypeSeen_ && Starts("<!DOCTYPE")) {
        doctypeSeen_ = true;
        if (!ReadDoctype()) return false;
      } else {
        return prolog && end_ - at_ > 1 && *at_ == '<' && IsNameStart(at_[1]);
      }
    }
  }

  // <!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://...">, or SYSTEM "...", or the name
  // alone: the external subset is never read, so it changes nothing the plain reader takes. An
  // internal subset is expat's.
  bool ReadDoctype() {
    at_ += 9;  // "<!DOCTYPE"
    TQName name;
    if (!SkipSpace() || !ReadName(name) || !name.Prefix.empty()) return false;
    const bool spaced = SkipSpace();
    if (spaced && Starts("SYSTEM")) {
      at_ += 6;
      if (!SkipSpace() || !ReadSystemLiteral()) return false;
    } else if (spaced && Starts("PUBLIC")) {
      at_ += 6;
      if (!SkipSpace() || !ReadPublicIdLiteral() || !SkipSpace() || !ReadSystemLiteral())
        return false;
    }
    SkipSpace();
    if (at_ == end_ || *at_ != '>') return false;
    ++at_;
    return true;
  }
  bool ReadSystemLiteral() {
    uint8_t quote;
    if (!ReadOpeningQuote(quote)) return false;
    while (at_ < end_ && *at_ != quote) {
      if (!ReadCharacter()) return false;
    }
    if (at_ == end_) return false;
    ++at_;
    return true;
  }
  bool ReadPublicIdLiteral() {
    uint8_t quote;
    if (!ReadOpeningQuote(quote)) return false;
    static constexpr std::string_view kPunctuation = " \r\n-'()+,./:=?;!*#@$_%";
    while (at_ < end_ && *at_ != quote) {
      const uint8_t c = *at_;
      if (!IsAsciiLetter(static_cast<char>(c)) && !IsAsciiDigit(static_cast<char>(c)) &&
          kPunctuation.find(static_cast<char>(c)) == std::string_view::npos)
        return false;
      ++at_;
    }
    if (at_ == end_) return false;
    ++at_;
    return true;
  }

  // <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, the last two optional: other
  // versions and encodings are expat's.
  bool ReadXmlDeclaration() {
    at_ += 5;
    std::string_view value;
    if (!SkipSpace() || !ReadPseudoAttribute("version", value) || value != "1.0") return false;
    bool spaced = SkipSpace();
    if (spaced && Starts("encoding")) {
      if (!ReadPseudoAttribute("encoding", value) || !EqualsIgnoringAsciiCase(value, "utf-8"))
        return false;
      spaced = SkipSpace();
    }
    if (spaced && Starts("standalone")) {
      if (!ReadPseudoAttribute("standalone", value) || (value != "yes" && value != "no"))
        return false;
      SkipSpace();
    }
    if (!Starts("?>")) return false;
    at_ += 2;
    return true;
  }
  bool ReadPseudoAttribute(std::string_view name, std::string_view& value) {
    if (!Starts(name)) return false;
    at_ += name.size();
    uint8_t quote;
    if (!ReadEqualsAndQuote(quote)) return false;
    const uint8_t* const from = at_;
    while (at_ < end_ && (IsNameChar(*at_) || *at_ == '.')) ++at_;
    if (at_ == end_ || *at_ != quote) return false;
    value = View(from, at_++);
    return true;
  }

  bool ReadComment() {
    at_ += 4;  // "<!--"
    while (at_ < end_) {
      if (*at_ == '-' && end_ - at_ >= 2 && at_[1] == '-') {
        // "--" ends a comment and must be followed by '>'.
        if (end_ - at_ < 3 || at_[2] != '>') return false;
        at_ += 3;
        return true;
      }
      if (!ReadCharacter()) return false;
    }
    return false;
  }

  bool ReadCdata() {
    at_ += 9;  // "<![CDATA["
    return ReadCharactersUntil("]]>");
  }

  bool ReadProcessingInstruction() {
    at_ += 2;  // "<?"
    TQName target;
    if (!ReadName(target) || !target.Prefix.empty() || EqualsIgnoringAsciiCase(target.Raw, "xml"))
      return false;
    if (Starts("?>")) {
      at_ += 2;
      return true;
    }
    return SkipSpace() && ReadCharactersUntil("?>");
  }

  // Character data up to the next '<'; false at the end of the document (an element is open).
  bool ReadText() {
    for (;;) {
      while (at_ < end_ && kByteClasses[*at_] == kPlain) ++at_;
      if (at_ == end_) return false;
      switch (kByteClasses[*at_]) {
        case kMarkup:
          if (*at_ == '<') return true;
          if (*at_ == '&') {
            ++at_;
            uint32_t codePoint;
            if (!ParseXmlReference(at_, end_, codePoint)) return false;
          } else {
            if (Starts("]]>")) return false;  // not allowed in character data
            ++at_;
          }
          break;
        case kControl:
          return false;
        default:
          if (!ReadNonAscii()) return false;
      }
    }
  }

  // An attribute's value after its opening quote, up to and past the closing one.
  bool ReadValue(uint8_t quote, TAttribute& attribute) {
    attribute.Value = at_;
    attribute.Plain = true;
    for (;;) {
      // Through a local: stepping the member itself stores it at every byte (1.4 % more
      // instructions over the corpus's drawings).
      const uint8_t* plain = at_;
      while (plain < end_ && !kValueStops[*plain]) ++plain;
      at_ = plain;
      if (at_ == end_ || *at_ == quote) break;
      const uint8_t c = *at_;
      if (c == '<') return false;
      if (c == '&') {
        ++at_;
        uint32_t codePoint;
        if (!ParseXmlReference(at_, end_, codePoint)) return false;
        attribute.Plain = false;
      } else if (c == '\t' || c == '\n' || c == '\r') {
        attribute.Plain = false;
        ++at_;
      } else if (!ReadCharacter()) {
        return false;
      }
    }
    if (at_ == end_) return false;
    attribute.ValueEnd = at_++;
    return true;
  }

  // A value as an attribute of no declared type has it: references replaced, each tab and line
  // break (a CR LF pair as one) a space.
  static std::string NormalizedValue(const TAttribute& attribute) {
    if (attribute.Plain) return std::string(View(attribute.Value, attribute.ValueEnd));
    std::string value;
    for (const uint8_t* at = attribute.Value; at < attribute.ValueEnd;) {
      const uint8_t c = *at++;
      if (c == '&') {
        uint32_t codePoint = 0;
        ParseXmlReference(at, attribute.ValueEnd, codePoint);  // read once already
        AppendUtf8(value, codePoint);
      } else if (c == '\t' || c == '\n' || c == '\r') {
        if (c == '\r' && at < attribute.ValueEnd && *at == '\n') ++at;
        value += ' ';
      } else {
        value += static_cast<char>(c);
      }
    }
    return value;
  }

  // The namespace a prefix is bound to here; false for an unbound prefix.
  bool Lookup(std::string_view prefix, std::string_view& uri) const {
    for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
      if (binding->Prefix == prefix) {
        uri = binding->Uri;
        return true;
      }
    }
    uri = {};
    return prefix.empty();  // no default namespace: none
  }

  // A binding the plain reader takes: a namespace of plain text, not the two reserved ones;
  // prefixes starting with "xml" are expat's to judge.
  bool Bind(std::string_view prefix, const TAttribute& declaration) {
    const std::string_view uri = View(declaration.Value, declaration.ValueEnd);
    if (!declaration.Plain || uri == kXmlNamespaceUri || uri == kXmlnsNamespaceUri) return false;
    if (!prefix.empty() && (uri.empty() || EqualsIgnoringAsciiCase(prefix.substr(0, 3), "xml")))
      return false;
    bindings_.push_back({prefix, uri});
    return true;
  }

  // After '<': the tag, its attributes and namespace declarations; the root is kept.
  bool ReadStartTag() {
    ++at_;
    TQName name;
    if (!ReadName(name)) return false;
    attributes_.clear();
    bool empty = false;
    bool namespaced = false;  // an attribute with a prefix, or xmlns
    for (;;) {
      if (end_ - at_ >= 2 && at_[0] == ' ' && kNameBytes[at_[1]] == kNameStartByte) {
        ++at_;  // the usual one space before an attribute
      } else {
        const bool spaced = SkipSpace();
        if (at_ == end_) return false;
        if (*at_ == '>') {
          ++at_;
          break;
        }
        if (*at_ == '/') {
          if (end_ - at_ < 2 || at_[1] != '>') return false;
          at_ += 2;
          empty = true;
          break;
        }
        if (!spaced) return false;
      }
      if (attributes_.size() == kMaxPlainAttributes) return false;
      // Read in place: the list has room for the usual tag's attributes already.
      TAttribute& attribute = attributes_.emplace_back();
      uint8_t quote;
      if (!ReadName(attribute.Name) || !ReadEqualsAndQuote(quote) || !ReadValue(quote, attribute))
        return false;
      const std::string_view raw = attribute.Name.Raw;
      for (size_t i = 0; i + 1 < attributes_.size(); ++i) {
        if (SameName(attributes_[i].Name.Raw, raw)) return false;
      }
      namespaced = namespaced || !attribute.Name.Prefix.empty() || raw == "xmlns";
    }

    const size_t bindingsBefore = bindings_.size();
    // Most tags have neither namespace declarations nor prefixed attributes.
    if (!namespaced) return EndStartTag(name, bindingsBefore, empty);
    for (const TAttribute& attribute : attributes_) {
      if (attribute.Name.Raw == "xmlns") {
        if (!Bind({}, attribute)) return false;
      } else if (attribute.Name.Prefix == "xmlns") {
        if (!Bind(attribute.Name.Local, attribute)) return false;
      }
    }
    for (size_t i = 0; i < attributes_.size(); ++i) {
      TAttribute& attribute = attributes_[i];
      if (attribute.Name.Prefix.empty() || IsDeclaration(attribute)) continue;
      // xml:space and xml:lang: the prefix is bound without a declaration.
      if (attribute.Name.Prefix == "xml") {
        attribute.Uri = kXmlNamespaceUri;
      } else if (!Lookup(attribute.Name.Prefix, attribute.Uri)) {
        return false;
      }
      // Two prefixes of one namespace make the same name of two attributes.
      for (size_t j = 0; j < i; ++j) {
        const TAttribute& earlier = attributes_[j];
        if (!earlier.Name.Prefix.empty() && !IsDeclaration(earlier) &&
            earlier.Name.Local == attribute.Name.Local && earlier.Uri == attribute.Uri)
          return false;
      }
    }
    return EndStartTag(name, bindingsBefore, empty);
  }

  // The tag's element in its namespace; the root is kept, and the element opened unless empty.
  bool EndStartTag(const TQName& name, size_t bindingsBefore, bool empty) {
    std::string_view elementUri;
    if (!Lookup(name.Prefix, elementUri)) return false;
    if (!root_) KeepRoot(name, elementUri);
    if (empty) {
      DropBindingsFrom(bindingsBefore);
    } else {
      open_.push_back({name.Raw, bindingsBefore});
    }
    return true;
  }

  // Two attribute names alike, for the short names of most tags without a call.
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  // The bindings an element made end with it; most make none.
  void DropBindingsFrom(size_t count) {
    if (bindings_.size() > count) bindings_.resize(count);
  }

  static bool IsDeclaration(const TAttribute& attribute) {
    return attribute.Name.Raw == "xmlns" || attribute.Name.Prefix == "xmlns";
  }

  static std::string Expanded(std::string_view uri, std::string_view local) {
    if (uri.empty()) return std::string(local);
    std::string name;
    name.reserve(uri.size() + 1 + local.size());
    name.append(uri).append(1, kXmlNamespaceSeparator).append(local);
    return name;
  }

  void KeepRoot(const TQName& name, std::string_view uri) {
    TXmlRoot& root = root_.emplace();
    root.Name = Expanded(uri, name.Local);
    root.Attributes.reserve(attributes_.size());
    for (const TAttribute& attribute : attributes_) {
      if (IsDeclaration(attribute)) continue;
      root.Attributes.push_back(
          {Expanded(attribute.Uri, attribute.Name.Local), NormalizedValue(attribute)});
    }
  }

  // After "</": the name of the element open last.
  bool ReadEndTag() {
    at_ += 2;
    TQName name;
    if (!ReadName(name)) return false;
    SkipSpace();
    if (at_ == end_ || *at_ != '>' || name.Raw != open_.back().RawName) return false;
    ++at_;
    DropBindingsFrom(open_.back().BindingsBefore);
    open_.pop_back();
    return true;
  }

  const uint8_t* at_;
  const uint8_t* const end_;
  std::vector<TOpenElement> open_;
  std::vector<TBinding> bindings_;
  std::vector<TAttribute> attributes_;  // of the tag being read
  std::optional<TXmlRoot> root_;
  bool doctypeSeen_ = false;
  bool nonAsciiName_ = false;
};

}  // namespace

std::optional<TXmlRoot> ReadPlainXmlRoot(TBytes document, bool* nonAsciiNames) {
  if (HasUtf16ByteOrderMark(document)) return std::nullopt;
  TPlainXmlReader reader(document);
  std::optional<TXmlRoot> root = reader.Read();
  if (nonAsciiNames != nullptr) *nonAsciiNames = reader.NonAsciiNames();
  return root;
}

TXmlReading ReadXmlRootWithExpat(TBytes document) {
  TXmlReading reading;
  // UTF-8 unless a byte-order mark says UTF-16: an encoding declaration does not change it (the
  // encoding given to expat overrides the declaration's).
  const char* encoding = "UTF-8";
  if (HasUtf16ByteOrderMark(document)) {
    encoding = document[0] == 0xFE ? "UTF-16BE" : "UTF-16LE";
  } else if (!document.empty() && (document[0] == 0 || (document.size() > 1 && document[1] == 0))) {
    // UTF-16 or UCS-4 without a byte-order mark, which expat would detect: the browser reads
    // UTF-8, and U+0000 is no XML character.
    reading.ErrorLine = 1;
    return reading;
  }
  const TExpatParser expat(XML_ParserCreateNS(encoding, kXmlNamespaceSeparator));
  if (expat == nullptr) {
    reading.NoMemory = true;
    return reading;
  }
  // The salt of expat's hash tables against crafted names, drawn once a thread: expat's own
  // draw is a system call for every parser, which was one in ten of a sizes run's calls.
  static thread_local const unsigned long salt = [] {
    std::random_device random;
    return static_cast<unsigned long>((uint64_t{random()} << 32) ^ random());
  }();
  XML_SetHashSalt(expat.get(), salt);
  TExpatRoot root;
  root.Parser = expat.get();
  XML_SetUserData(expat.get(), &root);
  XML_SetStartElementHandler(expat.get(), OnStartElement);
  XML_SetDoctypeDeclHandler(expat.get(), OnStartDoctype, OnEndDoctype);
  XML_SetEntityDeclHandler(expat.get(), OnEntityDeclaration);
  XML_SetSkippedEntityHandler(expat.get(), OnSkippedEntity);
  // Expanding internal entities all the same, unlike XML_SetDefaultHandler.
  XML_SetDefaultHandlerExpand(expat.get(), OnDefault);
  // Parameter entities of the internal subset expand, as in the browser; with no handler for
  // external entities nothing outside the document is read.
  XML_SetParamEntityParsing(expat.get(), XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
  if (XML_Parse(expat.get(), reinterpret_cast<const char*>(document.data()),
                static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_OK ||
      root.UndeclaredEntity) {
    reading.ErrorLine = XML_GetCurrentLineNumber(expat.get());
    return reading;
  }
  reading.Root = std::move(root.Root);
  return reading;
}

TXmlReading ReadXmlRoot(TBytes document) {
  if (std::optional<TXmlRoot> plain = ReadPlainXmlRoot(document)) {
    TXmlReading reading;
    reading.Root = std::move(plain);
    return reading;
  }
  return ReadXmlRootWithExpat(document);
}

}  // namespace qv::web
