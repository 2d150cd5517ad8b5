#pragma once

// The HTML standard's tokenizer (13.2.5 Tokenization) over a page's own bytes: every token with
// its exact byte offsets, whatever the bytes are (NUL, control characters, invalid UTF-8,
// Latin-1). Structure depends only on ASCII, so a byte above 0x7F is "anything else" in every
// state and is kept as it is in names and values; the standard's replacements (NUL as U+FFFD, CR
// LF as LF, character references) change values, never positions. The tree builder that drives it
// (html_scan.cpp) switches its state after a start tag, as the standard's tree construction does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::pages {

enum class TTokenizerState {
  Data,
  Rcdata,
  Rawtext,
  ScriptData,
  Plaintext,
  TagOpen,
  EndTagOpen,
  TagName,
  RcdataLessThanSign,
  RcdataEndTagOpen,
  RcdataEndTagName,
  RawtextLessThanSign,
  RawtextEndTagOpen,
  RawtextEndTagName,
  ScriptDataLessThanSign,
  ScriptDataEndTagOpen,
  ScriptDataEndTagName,
  ScriptDataEscapeStart,
  ScriptDataEscapeStartDash,
  ScriptDataEscaped,
  ScriptDataEscapedDash,
  ScriptDataEscapedDashDash,
  ScriptDataEscapedLessThanSign,
  ScriptDataEscapedEndTagOpen,
  ScriptDataEscapedEndTagName,
  ScriptDataDoubleEscapeStart,
  ScriptDataDoubleEscaped,
  ScriptDataDoubleEscapedDash,
  ScriptDataDoubleEscapedDashDash,
  ScriptDataDoubleEscapedLessThanSign,
  ScriptDataDoubleEscapeEnd,
  BeforeAttributeName,
  AttributeName,
  AfterAttributeName,
  BeforeAttributeValue,
  AttributeValueDoubleQuoted,
  AttributeValueSingleQuoted,
  AttributeValueUnquoted,
  AfterAttributeValueQuoted,
  SelfClosingStartTag,
  BogusComment,
  MarkupDeclarationOpen,
  CommentStart,
  CommentStartDash,
  Comment,
  CommentLessThanSign,
  CommentLessThanSignBang,
  CommentLessThanSignBangDash,
  CommentLessThanSignBangDashDash,
  CommentEndDash,
  CommentEnd,
  CommentEndBang,
  Doctype,
  BeforeDoctypeName,
  DoctypeName,
  AfterDoctypeName,
  AfterDoctypePublicKeyword,
  BeforeDoctypePublicIdentifier,
  DoctypePublicIdentifierDoubleQuoted,
  DoctypePublicIdentifierSingleQuoted,
  AfterDoctypePublicIdentifier,
  BetweenDoctypePublicAndSystemIdentifiers,
  AfterDoctypeSystemKeyword,
  BeforeDoctypeSystemIdentifier,
  DoctypeSystemIdentifierDoubleQuoted,
  DoctypeSystemIdentifierSingleQuoted,
  AfterDoctypeSystemIdentifier,
  BogusDoctype,
  CdataSection,
  CdataSectionBracket,
  CdataSectionEnd,
  CharacterReference,
  NamedCharacterReference,
  AmbiguousAmpersand,
  NumericCharacterReference,
  HexadecimalCharacterReferenceStart,
  DecimalCharacterReferenceStart,
  HexadecimalCharacterReference,
  DecimalCharacterReference,
  NumericCharacterReferenceEnd,
};

struct THtmlAttribute {
  std::string Name;   // ASCII letters lowered, NUL as U+FFFD, other bytes as written
  std::string Value;  // references decoded (UTF-8), CR LF as LF, NUL as U+FFFD
  size_t NameBegin = 0, NameEnd = 0;  // byte offsets into the page
  // The value inside its quotes; ValueBegin == ValueEnd == End without a value.
  size_t ValueBegin = 0, ValueEnd = 0;
  size_t End = 0;          // after the closing quote, the unquoted value, or the name
  char Quote = 0;          // '"', '\'' or 0
  bool HasEquals = false;  // an '=' followed the name (an empty unquoted value may follow it)
  bool Repeated = false;   // an earlier attribute of the tag has the name: browsers drop this one
};

struct THtmlTag {
  bool EndTag = false;
  std::string Name;  // as THtmlAttribute::Name
  std::vector<THtmlAttribute> Attributes;
  bool SelfClosing = false;
  size_t Begin = 0;  // the '<'
  size_t End = 0;    // after the '>'
};

struct THtmlDoctype {
  std::optional<std::string> Name, PublicId, SystemId;
  bool ForceQuirks = false;
};

// How the page's bytes become characters in attribute values, for a page not in UTF-8: bytes
// written in the page are decoded, what references and replacements gave is UTF-8 already. The
// decoder gets runs of page bytes that hold a byte above 0x7F or an escape (ISO-2022-JP's).
class TAttributeDecoder {
 public:
  virtual void Decode(std::string_view bytes, std::string& utf8) const = 0;

 protected:
  ~TAttributeDecoder() = default;
};

// What the tokenizer emits; the tag callbacks may switch the tokenizer's state.
class THtmlTokenSink {
 public:
  virtual void OnTag(const THtmlTag& tag) = 0;
  // Text, in pieces (references decoded, NUL kept in data, U+FFFD elsewhere); only asked for when
  // WantsText.
  virtual void OnText(std::string_view) {}
  virtual void OnComment(std::string_view) {}
  virtual void OnDoctype(const THtmlDoctype&) {}
  virtual bool WantsText() const { return false; }

 protected:
  ~THtmlTokenSink() = default;
};

class THtmlTokenizer {
 public:
  THtmlTokenizer(std::span<const uint8_t> page, THtmlTokenSink& sink);

  // The tree builder's switches: the state after a start tag, the name an end tag must have to
  // leave RCDATA, RAWTEXT or script data, and whether "<![CDATA[" opens a CDATA section (the
  // adjusted current node is not an HTML element).
  void SetState(TTokenizerState state) { state_ = state; }
  void SetLastStartTag(std::string_view name) { lastStartTag_ = name; }
  void SetCdataAllowed(bool allowed) { cdataAllowed_ = allowed; }
  // Whether text is given to the sink from now on (the sink's WantsText at the start).
  void SetWantsText(bool wanted) {
    FlushText();
    wantsText_ = wanted;
  }

  // Attribute values from now on: their page bytes through the decoder (nullptr: as written).
  void SetAttributeDecoder(const TAttributeDecoder* decoder) { decoder_ = decoder; }

  // Tokenizes the whole page; the sink gets every token in order.
  void Run();

 private:
  static constexpr int kEof = -1;

  int Consume();
  void Reconsume() { pos_ = lastPos_; }
  bool NextIs(std::string_view text, bool ignoreCase) const;

  void EmitText(std::string_view text);
  void EmitChar(int c);
  void EmitCodePoint(uint32_t codePoint);
  void FlushText();
  void EmitTag();
  void EmitComment();
  void EmitDoctype();
  bool IsAppropriateEndTag() const;

  void StartTag(bool endTag, size_t begin);
  void StartAttribute(size_t at);
  void FinishAttributeName(size_t at);
  // Characters the tokenizer made (a reference's, U+FFFD), not bytes of the page.
  void AppendCharactersToAttributeValue(std::string_view text);
  void DecodeAttributeValues();

  // Character references: where they return to, and whether they land in an attribute value.
  bool InAttribute() const;
  void FlushReferenceBuffer(bool characters = false);
  void NamedReference();

  std::span<const uint8_t> page_;
  THtmlTokenSink& sink_;
  bool wantsText_;
  size_t pos_ = 0, lastPos_ = 0;
  TTokenizerState state_ = TTokenizerState::Data;
  TTokenizerState returnState_ = TTokenizerState::Data;
  std::string lastStartTag_;
  bool cdataAllowed_ = false;

  THtmlTag tag_;
  size_t markupBegin_ = 0;  // the '<' of the tag or markup being read
  std::string text_;        // text not yet given to the sink
  std::string comment_;
  THtmlDoctype doctype_;
  std::string buffer_;  // the temporary buffer
  uint32_t referenceCode_ = 0;
  bool referenceOverflow_ = false;
  const TAttributeDecoder* decoder_ = nullptr;
  // Where the current tag's values hold made characters: attribute index, begin, end.
  struct TCharacterSpan {
    size_t Attribute, Begin, End;
  };
  std::vector<TCharacterSpan> characterSpans_;
  std::string decoded_;  // reused while a value is decoded
};

}  // namespace qv::pages
