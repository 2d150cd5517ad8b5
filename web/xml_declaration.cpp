#include "web/xml_declaration.h"

#include <string_view>

#include "platform/ascii.h"
#include "platform/utf8.h"
#include "web/xml_root.h"

namespace qv::web {
namespace {

constexpr bool IsXmlSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A pseudo-attribute's name, its '=' and its quoted value.
struct TPart {
  size_t NameBegin = 0;
  size_t ValueBegin = 0;
  size_t ValueEnd = 0;  // the closing quote
};

class TDeclarationReader {
 public:
  TDeclarationReader(TBytes document, size_t at, size_t end) : d_(document), at_(at), end_(end) {}

  bool SkipSpace() {
    const size_t from = at_;
    while (at_ < end_ && IsXmlSpace(d_[at_])) ++at_;
    return at_ > from;
  }
  bool Starts(std::string_view text) const {
    if (end_ - at_ < text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (d_[at_ + i] != static_cast<uint8_t>(text[i])) return false;
    }
    return true;
  }
  // name S? '=' S? quote value quote, the value anything up to its quote.
  bool ReadPart(std::string_view name, TPart& part) {
    if (!Starts(name)) return false;
    part.NameBegin = at_;
    at_ += name.size();
    SkipSpace();
    if (at_ == end_ || d_[at_] != '=') return false;
    ++at_;
    SkipSpace();
    if (at_ == end_ || (d_[at_] != '"' && d_[at_] != '\'')) return false;
    const uint8_t quote = d_[at_++];
    part.ValueBegin = at_;
    while (at_ < end_ && d_[at_] != quote) ++at_;
    if (at_ == end_) return false;
    part.ValueEnd = at_++;
    return true;
  }
  bool AtEnd() const { return at_ == end_; }
  std::string_view Value(const TPart& part) const {
    return {reinterpret_cast<const char*>(d_.data()) + part.ValueBegin,
            part.ValueEnd - part.ValueBegin};
  }

 private:
  TBytes d_;
  size_t at_;
  size_t end_;
};

// "1." and one or more digits.
bool IsBrowserVersion(std::string_view v) {
  if (v.size() < 3 || v[0] != '1' || v[1] != '.') return false;
  for (size_t i = 2; i < v.size(); ++i) {
    if (!IsAsciiDigit(v[i])) return false;
  }
  return true;
}

// What expat takes as an encoding name.
bool IsExpatEncodingName(std::string_view v) {
  if (v.empty() || !IsAsciiLetter(v[0])) return false;
  for (const char c : v) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

// A value the browser reads as the encoding (and then ignores), as an attribute value: no '<',
// '&' only in a reference, no control characters, well-formed UTF-8.
bool IsBrowserEncodingValue(std::string_view v) {
  for (size_t i = 0; i < v.size();) {
    const auto c = static_cast<uint8_t>(v[i]);
    if (c == '&') {
      const auto* const from = reinterpret_cast<const uint8_t*>(v.data()) + i + 1;
      const uint8_t* at = from;
      uint32_t codePoint;
      if (!ParseXmlReference(at, reinterpret_cast<const uint8_t*>(v.data()) + v.size(), codePoint))
        return false;
      i += 1 + static_cast<size_t>(at - from);
      continue;
    }
    if (c == '<' || (c < 0x20 && !IsXmlSpace(c))) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(v.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Lines as expat counts them: CR LF, CR and LF each end one. The offset is a value's, after its
// quote, so a CR before it has a byte after it.
uint64_t LineAt(TBytes document, size_t offset) {
  uint64_t line = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (document[i] == '\n' || (document[i] == '\r' && document[i + 1] != '\n')) ++line;
  }
  return line;
}

}  // namespace

TXmlDeclarationRule ReadXmlDeclarationRule(TBytes document) {
  TXmlDeclarationRule rule;
  size_t at = 0;
  if (document.size() >= 3 && document[0] == 0xEF && document[1] == 0xBB && document[2] == 0xBF)
    at = 3;
  static constexpr std::string_view kOpen = "<?xml";
  if (document.size() - at < kOpen.size() + 1 ||
      std::string_view(reinterpret_cast<const char*>(document.data()) + at, kOpen.size()) !=
          kOpen ||
      !IsXmlSpace(document[at + kOpen.size()])) {
    return rule;
  }
  at += kOpen.size();
  // The declaration ends at the first "?>", inside a value or not.
  size_t end = at;
  while (end + 1 < document.size() && !(document[end] == '?' && document[end + 1] == '>')) ++end;
  if (end + 1 >= document.size()) return rule;

  // version, then encoding and standalone, each optional; any other form is expat's to refuse.
  TDeclarationReader reader(document, at, end);
  reader.SkipSpace();
  TPart version, encoding, standalone;
  bool hasEncoding = false;
  if (!reader.ReadPart("version", version)) return rule;
  bool spaced = reader.SkipSpace();
  if (spaced && reader.Starts("encoding")) {
    if (!reader.ReadPart("encoding", encoding)) return rule;
    hasEncoding = true;
    spaced = reader.SkipSpace();
  }
  if (spaced && reader.Starts("standalone")) {
    if (!reader.ReadPart("standalone", standalone)) return rule;
    reader.SkipSpace();
  }
  if (!reader.AtEnd()) return rule;

  if (!IsBrowserVersion(reader.Value(version))) {
    rule.BadVersion = true;
    rule.VersionLine = LineAt(document, version.ValueBegin);
    return rule;
  }
  if (hasEncoding && !IsExpatEncodingName(reader.Value(encoding)) &&
      IsBrowserEncodingValue(reader.Value(encoding))) {
    rule.EncodingBegin = encoding.NameBegin;
    rule.EncodingEnd = encoding.ValueEnd + 1;
  }
  return rule;
}

}  // namespace qv::web
