/*
 * Turns the bytes of an HTML page into tags, comments, doctypes and runs of text, by the tokenizer
 * state machine of the HTML standard, and hands each to a sink as it is finished. Run loops over
 * one state per step. The states build up one shared tag, comment, doctype and text buffer, which
 * the Emit methods pass on. Beside the decoded names and values, a tag keeps byte offsets into the
 * page, so that a caller can point at what was written. The sink takes part: during its callback
 * for a start tag it may switch the state for what follows. A decoder, if used, must be set before
 * the run, because the spans it relies on are recorded while values are read.
 */
#include "pages/html_tokenizer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace qv::pages {
namespace {

using S = TTokenizerState;

// One entry of the reference table. Value goes to the output as it stands, with no later
// conversion, and may be more than one byte long.
struct TNamedReference {
  std::string_view Name;  // with its ';' where it has one
  std::string_view Value;
};

// 13.5 Named character references, sorted by name (tools/html_entities.py).
constexpr TNamedReference kNamedReferences[] = {
#include "html_entities.inc"
};
// Bounds the look-ahead in NamedReference, the ';' included. It must not be less than the longest
// name in the table, or that name could not be matched whole.
constexpr size_t kLongestReferenceName = 32;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsAlpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsUpper(int c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}
bool IsAlnum(int c) {
  return IsAlpha(c) || IsDigit(c);
}
// The range check comes before the cast to char: a byte such as 0xE9 would otherwise become a
// negative char where char is signed.
bool IsHexDigit(int c) {
  return c >= 0 && c < 0x80 && AsciiHexValue(static_cast<char>(c)) >= 0;
}
// Tab, line feed, form feed, space (a carriage return arrives as a line feed).
bool IsSpace(int c) {
  return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}
// Lowers ASCII letters only; other bytes pass through unchanged, so the bytes of a multi-byte
// character in a name stay intact.
char Lower(int c) {
  return static_cast<char>(IsUpper(c) ? c + ('a' - 'A') : c);
}

// A binary search for the exact name, which works only while the table stays sorted in the byte
// order of string_view's operator<. A name with ';' and the same name without it are different
// keys.
const TNamedReference* FindNamedReference(std::string_view name) {
  const auto* end = std::end(kNamedReferences);
  const auto* it =
      std::lower_bound(std::begin(kNamedReferences), end, name,
                       [](const TNamedReference& r, std::string_view key) { return r.Name < key; });
  return it != end && it->Name == name ? it : nullptr;
}

}  // namespace

// The sink is asked here, once, whether it wants text; later changes go through SetWantsText.
// TPageReader passes itself while it is still being constructed, so its WantsText must not read
// members declared after its tokenizer.
THtmlTokenizer::THtmlTokenizer(std::span<const uint8_t> page, THtmlTokenSink& sink)
    : page_(page), sink_(sink), wantsText_(sink.WantsText()) {}

// 13.2.3.5 Preprocessing the input stream: CR LF and a lone CR arrive as one LF.
int THtmlTokenizer::Consume() {
  // Set even at the end of the input, where pos_ does not move, so kEof can be reconsumed and met
  // again by the next state. For CR LF it is the offset of the CR. The states use it as the offset
  // of the character just read, for markup begins and attribute ends.
  lastPos_ = pos_;
  if (pos_ >= page_.size()) return kEof;
  const uint8_t b = page_[pos_++];
  if (b != '\r') return b;
  if (pos_ < page_.size() && page_[pos_] == '\n') ++pos_;
  return '\n';
}

// Looks ahead from pos_ without moving it; the caller skips the text itself. The subtraction
// cannot wrap, since pos_ does not go past the page's size. Carriage returns are not normalised
// here, so it suits only texts that hold no line break.
bool THtmlTokenizer::NextIs(std::string_view text, bool ignoreCase) const {
  if (page_.size() - pos_ < text.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = page_[pos_ + i];
    if (ignoreCase ? Lower(c) != Lower(text[i]) : c != text[i]) return false;
  }
  return true;
}

void THtmlTokenizer::EmitText(std::string_view text) {
  if (wantsText_) text_ += text;
}

void THtmlTokenizer::EmitChar(int c) {
  if (wantsText_) text_ += static_cast<char>(c);
}

// Text is gathered until the next tag, comment, doctype or the end of input, so the sink gets it
// in whole runs and not by character. Nothing is sent for an empty run. The buffer is cleared
// after the call, so a sink must copy what it wants to keep.
void THtmlTokenizer::FlushText() {
  if (!text_.empty()) {
    sink_.OnText(text_);
    text_.clear();
  }
}

// The order matters. The text before the tag goes first, to keep page order; values are decoded
// before the sink sees them; and the state returns to Data before the call, because the sink may
// set another one (TPageReader does for title or script) and a later assignment would undo it.
// tag_ is reused, so the sink's reference holds only during the call.
void THtmlTokenizer::EmitTag() {
  FlushText();
  if (decoder_ != nullptr) DecodeAttributeValues();
  tag_.End = pos_;
  // Kept apart from tag_, which the end tag candidates inside raw text overwrite.
  // IsAppropriateEndTag compares against this name.
  if (!tag_.EndTag) lastStartTag_ = tag_.Name;
  state_ = S::Data;  // the sink may switch it for what follows a start tag
  sink_.OnTag(tag_);
}

void THtmlTokenizer::EmitComment() {
  FlushText();
  sink_.OnComment(comment_);
}

void THtmlTokenizer::EmitDoctype() {
  FlushText();
  sink_.OnDoctype(doctype_);
}

// Inside title, style or script only the end tag of that same element counts. After <title>,
// "</b>" stays text and "</title>" ends it. With no start tag seen yet nothing matches.
bool THtmlTokenizer::IsAppropriateEndTag() const {
  return !lastStartTag_.empty() && tag_.Name == lastStartTag_;
}

// Resets what the previous tag left in the shared tag_, including its spans, whose attribute
// indexes would otherwise point into the new tag. The strings and vectors keep their memory. begin
// is the offset of the '<', which the states remember in markupBegin_.
void THtmlTokenizer::StartTag(bool endTag, size_t begin) {
  tag_.EndTag = endTag;
  tag_.Name.clear();
  tag_.Attributes.clear();
  tag_.SelfClosing = false;
  tag_.Begin = begin;
  characterSpans_.clear();
}

namespace {

// Whether page bytes may be other characters than ASCII's: a byte above 0x7F, or the escape that
// switches ISO-2022-JP's character sets.
bool NeedsDecoding(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\x1B'; });
}

}  // namespace

// Each value's page bytes through the decoder, where they need it; the made characters between
// them as they are.
void THtmlTokenizer::DecodeAttributeValues() {
  size_t span = 0;
  for (size_t i = 0; i < tag_.Attributes.size(); ++i) {
    std::string& value = tag_.Attributes[i].Value;
    const size_t first = span;
    while (span < characterSpans_.size() && characterSpans_[span].Attribute == i) ++span;
    // The span index has to be moved past this attribute's spans before the skip, or the next
    // attribute would start at the wrong ones.
    if (!NeedsDecoding(value)) continue;
    decoded_.clear();
    size_t at = 0;
    // Adds the page bytes from at up to end, decoding them only where they need it. It leaves at
    // alone; the loop moves it past each span after copying that span.
    const auto bytes = [&](size_t end) {
      const std::string_view run(value.data() + at, end - at);
      if (NeedsDecoding(run)) {
        decoder_->Decode(run, decoded_);
      } else {
        decoded_ += run;
      }
    };
    for (size_t s = first; s < span; ++s) {
      bytes(characterSpans_[s].Begin);
      decoded_.append(value, characterSpans_[s].Begin,
                      characterSpans_[s].End - characterSpans_[s].Begin);
      at = characterSpans_[s].End;
    }
    bytes(value.size());
    // A swap instead of a copy: the value's old memory becomes the scratch buffer for the next
    // attribute.
    value.swap(decoded_);
  }
}

// All offsets start at the first byte of the name and are moved as the parts are read, so an
// attribute that stops early, with no value, still has an empty range and not a stale one.
void THtmlTokenizer::StartAttribute(size_t at) {
  THtmlAttribute& a = tag_.Attributes.emplace_back();
  a.NameBegin = a.NameEnd = a.ValueBegin = a.ValueEnd = a.End = at;
}

// 13.2.5.33 Attribute name state: on leaving it the name is compared with the tag's others; a
// repeat is kept and marked (browsers drop it, and the first value wins).
void THtmlTokenizer::FinishAttributeName(size_t at) {
  THtmlAttribute& a = tag_.Attributes.back();
  a.NameEnd = a.ValueBegin = a.ValueEnd = a.End = at;
  const size_t count = tag_.Attributes.size() - 1;
  if (count < 32) {
    for (size_t i = 0; i < count; ++i) {
      if (!tag_.Attributes[i].Repeated && tag_.Attributes[i].Name == a.Name) {
        a.Repeated = true;
        return;
      }
    }
    return;
  }
  // A tag of many attributes: a set of the names, so that the tag stays linear.
  std::unordered_set<std::string_view> names;
  for (size_t i = 0; i < count; ++i) names.insert(tag_.Attributes[i].Name);
  a.Repeated = names.count(a.Name) != 0;
}

// For characters that did not come straight from the page, such as a resolved reference or U+FFFD:
// they are UTF-8 already and must not go through the decoder. Their place in the value is noted as
// a span. Page bytes are added to Value directly, without one.
void THtmlTokenizer::AppendCharactersToAttributeValue(std::string_view text) {
  std::string& value = tag_.Attributes.back().Value;
  if (decoder_ != nullptr && !text.empty()) {
    const size_t attribute = tag_.Attributes.size() - 1;
    // Characters that directly follow the previous span of the same attribute extend it.
    // "&lt;&gt;" at the start of a value gives one span from 0 to 2, not two.
    if (!characterSpans_.empty() && characterSpans_.back().Attribute == attribute &&
        characterSpans_.back().End == value.size()) {
      characterSpans_.back().End += text.size();
    } else {
      characterSpans_.push_back({attribute, value.size(), value.size() + text.size()});
    }
  }
  value += text;
}

// Tells where a character reference belongs by the state it will return to. returnState_ must
// therefore be set before the CharacterReference state is entered.
bool THtmlTokenizer::InAttribute() const {
  return returnState_ == S::AttributeValueDoubleQuoted ||
         returnState_ == S::AttributeValueSingleQuoted || returnState_ == S::AttributeValueUnquoted;
}

// "Flush code points consumed as a character reference": the reference's characters, or the
// page's bytes where it was none.
void THtmlTokenizer::FlushReferenceBuffer(bool characters) {
  if (InAttribute()) {
    if (characters) {
      AppendCharactersToAttributeValue(buffer_);
    } else {
      tag_.Attributes.back().Value += buffer_;
    }
  } else {
    EmitText(buffer_);
  }
  buffer_.clear();
}

// 13.2.5.73 Named character reference state: the longest name of the table that the input
// begins with (the names are ASCII letters and digits, some ending in ';').
void THtmlTokenizer::NamedReference() {
  size_t length = 0;
  while (length < kLongestReferenceName && pos_ + length < page_.size() &&
         IsAlnum(page_[pos_ + length])) {
    ++length;
  }
  if (length < kLongestReferenceName && pos_ + length < page_.size() &&
      page_[pos_ + length] == ';') {
    ++length;
  }
  const std::string_view ahead(reinterpret_cast<const char*>(page_.data()) + pos_, length);
  const TNamedReference* match = nullptr;
  for (size_t n = length; n > 0 && match == nullptr; --n)
    match = FindNamedReference(ahead.substr(0, n));
  // pos_ has not moved, so only the '&' is put out here. The ambiguous ampersand state then copies
  // the letters and digits that follow it.
  if (match == nullptr) {
    FlushReferenceBuffer();
    state_ = S::AmbiguousAmpersand;
    return;
  }
  // Moves past the matched name only, not past the whole run that was looked at; the rest is read
  // in the return state.
  pos_ += match->Name.size();
  buffer_ += match->Name;
  const bool semicolon = match->Name.back() == ';';
  const int next = pos_ < page_.size() ? page_[pos_] : kEof;
  if (InAttribute() && !semicolon && (next == '=' || IsAlnum(next))) {
    // For historical reasons an attribute keeps "&amp=" and "&notit" as written.
    FlushReferenceBuffer();
  } else {
    // Replaces the '&' and name gathered so far, which are needed only when the reference is kept
    // as written.
    buffer_ = match->Value;
    FlushReferenceBuffer(true);
  }
  state_ = returnState_;
}

// Reads the whole page and returns at the end of input. Most states that read a character they
// cannot use hand it on by Reconsume and a change of state, so one character may take several
// steps. Each return comes after the pending text, comment or doctype has been sent; a tag cut off
// by the end of input is dropped. A new state must keep to this or the loop will lose tokens.
void THtmlTokenizer::Run() {
  for (;;) {
    switch (state_) {
      // 13.2.5.1 Data state
      case S::Data: {
        // This shortcut also passes over '&', since references in unwanted text need no decoding.
        // It is for the data state alone: the raw text states still go character by character to
        // find their end tag.
        if (!wantsText_) {
          // Without text only a '<' matters here: what lies before it is skipped at once.
          const auto* from = page_.data() + pos_;
          const void* lt = std::memchr(from, '<', page_.size() - pos_);
          pos_ = lt == nullptr
                     ? page_.size()
                     : static_cast<size_t>(static_cast<const uint8_t*>(lt) - page_.data());
        }
        const int c = Consume();
        if (c == '&') {
          returnState_ = S::Data;
          state_ = S::CharacterReference;
        } else if (c == '<') {
          markupBegin_ = lastPos_;
          state_ = S::TagOpen;
        } else if (c == kEof) {
          FlushText();
          return;
        } else {
          EmitChar(c);  // NUL too: unexpected-null-character, emitted as it is
        }
        break;
      }
      // 13.2.5.2 RCDATA state
      case S::Rcdata: {
        const int c = Consume();
        if (c == '&') {
          returnState_ = S::Rcdata;
          state_ = S::CharacterReference;
        } else if (c == '<') {
          markupBegin_ = lastPos_;
          state_ = S::RcdataLessThanSign;
        } else if (c == 0) {
          EmitText(kReplacement);
        } else if (c == kEof) {
          FlushText();
          return;
        } else {
          EmitChar(c);
        }
        break;
      }
      // 13.2.5.3 RAWTEXT state, 13.2.5.4 Script data state, 13.2.5.5 PLAINTEXT state
      case S::Rawtext:
      case S::ScriptData:
      // No references are decoded in these three. Plaintext also ignores '<', so nothing but the
      // end of input ends it.
      case S::Plaintext: {
        const int c = Consume();
        if (c == '<' && state_ != S::Plaintext) {
          markupBegin_ = lastPos_;
          state_ = state_ == S::Rawtext ? S::RawtextLessThanSign : S::ScriptDataLessThanSign;
        } else if (c == 0) {
          EmitText(kReplacement);
        } else if (c == kEof) {
          FlushText();
          return;
        } else {
          EmitChar(c);
        }
        break;
      }
      // 13.2.5.6 Tag open state
      case S::TagOpen: {
        const int c = Consume();
        if (c == '!') {
          state_ = S::MarkupDeclarationOpen;
        } else if (c == '/') {
          state_ = S::EndTagOpen;
        } else if (IsAlpha(c)) {
          StartTag(false, markupBegin_);
          // The first letter is read again by the tag name state, so that lowering letters happens
          // in one place.
          Reconsume();
          state_ = S::TagName;
        } else if (c == '?') {
          comment_.clear();
          // The '?' becomes part of the comment: "<?xml?>" is reported as a comment holding
          // "?xml?".
          Reconsume();
          state_ = S::BogusComment;
        } else {
          // A '<' that opens nothing is text, as in "a < b". The next character is read again
          // because it may itself be a '<' that begins a tag, or a '&'.
          EmitChar('<');
          Reconsume();
          state_ = S::Data;
        }
        break;
      }
      // 13.2.5.7 End tag open state
      case S::EndTagOpen: {
        const int c = Consume();
        if (IsAlpha(c)) {
          StartTag(true, markupBegin_);
          Reconsume();
          state_ = S::TagName;
        } else if (c == '>') {
          // "</>" produces no token at all and leaves no text behind.
          state_ = S::Data;
        } else if (c == kEof) {
          EmitText("</");
          // There is no return here: the data state meets the end of input again, flushes the text
          // and ends the run.
          state_ = S::Data;
        } else {
          comment_.clear();
          Reconsume();
          state_ = S::BogusComment;
        }
        break;
      }
      // 13.2.5.8 Tag name state
      case S::TagName: {
        const int c = Consume();
        if (IsSpace(c)) {
          state_ = S::BeforeAttributeName;
        } else if (c == '/') {
          state_ = S::SelfClosingStartTag;
        } else if (c == '>') {
          EmitTag();
        } else if (c == 0) {
          tag_.Name += kReplacement;
        } else if (c == kEof) {
          FlushText();
          return;  // eof-in-tag: the tag is dropped
        } else {
          tag_.Name += Lower(c);
        }
        break;
      }
      // 13.2.5.9 to 13.2.5.11 (RCDATA), 13.2.5.12 to 13.2.5.14 (RAWTEXT), 13.2.5.15 to 13.2.5.17
      // (script data), 13.2.5.24 to 13.2.5.26 (script data escaped): the less-than sign, end tag
      // open and end tag name states, alike but for the state they fall back to.
      case S::RcdataLessThanSign:
      case S::RawtextLessThanSign:
      case S::ScriptDataLessThanSign: {
        // Worked out before state_ is changed, since the branches below need it both to pick the
        // next state and to fall back.
        const S text = state_ == S::RcdataLessThanSign    ? S::Rcdata
                       : state_ == S::RawtextLessThanSign ? S::Rawtext
                                                          : S::ScriptData;
        const int c = Consume();
        if (c == '/') {
          // Starts the record of the name as written. If this turns out not to be the right end
          // tag, the buffer is what goes back into the text.
          buffer_.clear();
          state_ = text == S::Rcdata    ? S::RcdataEndTagOpen
                   : text == S::Rawtext ? S::RawtextEndTagOpen
                                        : S::ScriptDataEndTagOpen;
        } else if (c == '!' && text == S::ScriptData) {
          EmitText("<!");
          state_ = S::ScriptDataEscapeStart;
        } else {
          EmitChar('<');
          Reconsume();
          state_ = text;
        }
        break;
      }
      case S::RcdataEndTagOpen:
      case S::RawtextEndTagOpen:
      case S::ScriptDataEndTagOpen:
      case S::ScriptDataEscapedEndTagOpen: {
        const S text = state_ == S::RcdataEndTagOpen       ? S::Rcdata
                       : state_ == S::RawtextEndTagOpen    ? S::Rawtext
                       : state_ == S::ScriptDataEndTagOpen ? S::ScriptData
                                                           : S::ScriptDataEscaped;
        const int c = Consume();
        // Consume followed by Reconsume only peeks: the name state reads the letter again, or the
        // text state reads whatever else stood there.
        Reconsume();
        if (IsAlpha(c)) {
          StartTag(true, markupBegin_);
          state_ = text == S::Rcdata       ? S::RcdataEndTagName
                   : text == S::Rawtext    ? S::RawtextEndTagName
                   : text == S::ScriptData ? S::ScriptDataEndTagName
                                           : S::ScriptDataEscapedEndTagName;
        } else {
          EmitText("</");
          state_ = text;
        }
        break;
      }
      case S::RcdataEndTagName:
      case S::RawtextEndTagName:
      case S::ScriptDataEndTagName:
      case S::ScriptDataEscapedEndTagName: {
        const S text = state_ == S::RcdataEndTagName       ? S::Rcdata
                       : state_ == S::RawtextEndTagName    ? S::Rawtext
                       : state_ == S::ScriptDataEndTagName ? S::ScriptData
                                                           : S::ScriptDataEscaped;
        const int c = Consume();
        // A space, '/' or '>' ends the name only if it is that of the open element. Otherwise
        // these fall to the last branch, which puts the characters back as text. After <textarea>,
        // "</Text>" comes out as the text "</Text>", with its capitals, because tag_.Name holds
        // the lowered name and buffer_ the original one.
        if (IsSpace(c) && IsAppropriateEndTag()) {
          state_ = S::BeforeAttributeName;
        } else if (c == '/' && IsAppropriateEndTag()) {
          state_ = S::SelfClosingStartTag;
        } else if (c == '>' && IsAppropriateEndTag()) {
          EmitTag();
        } else if (IsAlpha(c)) {
          tag_.Name += Lower(c);
          buffer_ += static_cast<char>(c);
        } else {
          EmitText("</");
          EmitText(buffer_);
          Reconsume();
          state_ = text;
        }
        break;
      }
      // 13.2.5.18 Script data escape start state, 13.2.5.19 ... start dash state
      case S::ScriptDataEscapeStart:
      case S::ScriptDataEscapeStartDash: {
        const int c = Consume();
        if (c == '-') {
          EmitChar('-');
          state_ = state_ == S::ScriptDataEscapeStart ? S::ScriptDataEscapeStartDash
                                                      : S::ScriptDataEscapedDashDash;
        } else {
          Reconsume();
          state_ = S::ScriptData;
        }
        break;
      }
      // 13.2.5.20 to 13.2.5.22 Script data escaped, escaped dash, escaped dash dash states;
      // 13.2.5.27 to 13.2.5.29, the same double escaped.
      case S::ScriptDataEscaped:
      case S::ScriptDataEscapedDash:
      case S::ScriptDataEscapedDashDash:
      case S::ScriptDataDoubleEscaped:
      case S::ScriptDataDoubleEscapedDash:
      case S::ScriptDataDoubleEscapedDashDash: {
        // The six states form two sets of three, chosen by dbl: plain, after one dash, after two
        // dashes. In the single set an end tag of the script still counts; in the double set
        // "</script>" only leads back to the single set. In "<!--<script></script>--></script>"
        // the first "</script>" ends the double escape, "-->" ends the escaped part, and the last
        // one closes the element.
        const bool dbl = state_ == S::ScriptDataDoubleEscaped ||
                         state_ == S::ScriptDataDoubleEscapedDash ||
                         state_ == S::ScriptDataDoubleEscapedDashDash;
        const S plain = dbl ? S::ScriptDataDoubleEscaped : S::ScriptDataEscaped;
        const S dash = dbl ? S::ScriptDataDoubleEscapedDash : S::ScriptDataEscapedDash;
        const S dashDash = dbl ? S::ScriptDataDoubleEscapedDashDash : S::ScriptDataEscapedDashDash;
        const int c = Consume();
        if (c == '-') {
          EmitChar('-');
          // A third or later dash keeps the two-dash state, so "--->" ends the escaped part just
          // as "-->" does.
          state_ = state_ == plain ? dash : dashDash;
        } else if (c == '<') {
          if (dbl) {
            // In the double set the '<' is put out at once because no end tag can begin here. In
            // the single set it is held back and its offset kept, since it may begin the tag that
            // closes the script.
            EmitChar('<');
            state_ = S::ScriptDataDoubleEscapedLessThanSign;
          } else {
            markupBegin_ = lastPos_;
            state_ = S::ScriptDataEscapedLessThanSign;
          }
        } else if (c == '>' && state_ == dashDash) {
          EmitChar('>');
          state_ = S::ScriptData;
        } else if (c == 0) {
          EmitText(kReplacement);
          state_ = plain;
        } else if (c == kEof) {
          FlushText();
          return;  // eof-in-script-html-comment-like-text
        } else {
          EmitChar(c);
          state_ = plain;
        }
        break;
      }
      // 13.2.5.23 Script data escaped less-than sign state
      case S::ScriptDataEscapedLessThanSign: {
        const int c = Consume();
        if (c == '/') {
          buffer_.clear();
          state_ = S::ScriptDataEscapedEndTagOpen;
        } else if (IsAlpha(c)) {
          buffer_.clear();
          EmitChar('<');
          Reconsume();
          state_ = S::ScriptDataDoubleEscapeStart;
        } else {
          EmitChar('<');
          Reconsume();
          state_ = S::ScriptDataEscaped;
        }
        break;
      }
      // 13.2.5.26 Script data double escape start state, 13.2.5.31 ... double escape end state
      case S::ScriptDataDoubleEscapeStart:
      case S::ScriptDataDoubleEscapeEnd: {
        const bool start = state_ == S::ScriptDataDoubleEscapeStart;
        const int c = Consume();
        if (IsSpace(c) || c == '/' || c == '>') {
          const bool script = buffer_ == "script";
          // One comparison covers four cases. On the way in, the name "script" leads to double
          // escaped and any other name stays escaped. On the way out, "script" leads back to
          // escaped and any other name stays double escaped.
          state_ = start == script ? S::ScriptDataDoubleEscaped : S::ScriptDataEscaped;
          EmitChar(c);
        } else if (IsAlpha(c)) {
          buffer_ += Lower(c);
          EmitChar(c);
        } else {
          Reconsume();
          state_ = start ? S::ScriptDataEscaped : S::ScriptDataDoubleEscaped;
        }
        break;
      }
      // 13.2.5.30 Script data double escaped less-than sign state
      case S::ScriptDataDoubleEscapedLessThanSign: {
        const int c = Consume();
        if (c == '/') {
          buffer_.clear();
          EmitChar('/');
          state_ = S::ScriptDataDoubleEscapeEnd;
        } else {
          Reconsume();
          state_ = S::ScriptDataDoubleEscaped;
        }
        break;
      }
      // 13.2.5.32 Before attribute name state
      case S::BeforeAttributeName: {
        const int c = Consume();
        if (IsSpace(c)) break;
        if (c == '/' || c == '>' || c == kEof) {
          // AfterAttributeName already handles '/', '>' and the end of input, so they are passed
          // to it even when the tag has no attribute yet. A '=' must not be passed on this way:
          // that state would set HasEquals on the last attribute, which may not exist.
          Reconsume();
          state_ = S::AfterAttributeName;
        } else if (c == '=') {
          StartAttribute(lastPos_);
          // A '=' where a name should begin is the name's first character, not a separator: "<a
          // =b>" has one attribute, named "=b", with no value.
          tag_.Attributes.back().Name = "=";
          state_ = S::AttributeName;
        } else {
          StartAttribute(lastPos_);
          Reconsume();
          state_ = S::AttributeName;
        }
        break;
      }
      // 13.2.5.33 Attribute name state
      case S::AttributeName: {
        const int c = Consume();
        if (IsSpace(c) || c == '/' || c == '>' || c == kEof) {
          FinishAttributeName(lastPos_);
          // The name is finished here, and the character that ended it is judged in one place,
          // AfterAttributeName. That also lets "width = 40" work, with space before the '='.
          Reconsume();
          state_ = S::AfterAttributeName;
        } else if (c == '=') {
          FinishAttributeName(lastPos_);
          tag_.Attributes.back().HasEquals = true;
          state_ = S::BeforeAttributeValue;
        } else if (c == 0) {
          tag_.Attributes.back().Name += kReplacement;
        } else {
          tag_.Attributes.back().Name += Lower(c);  // '"', '\'' and '<' too: parse errors
        }
        break;
      }
      // 13.2.5.34 After attribute name state
      case S::AfterAttributeName: {
        const int c = Consume();
        if (IsSpace(c)) break;
        if (c == '/') {
          state_ = S::SelfClosingStartTag;
        } else if (c == '=') {
          // Reached only after an attribute name and space, so there is an attribute to mark. Its
          // End stays after the name until a value is found.
          tag_.Attributes.back().HasEquals = true;
          state_ = S::BeforeAttributeValue;
        } else if (c == '>') {
          EmitTag();
        } else if (c == kEof) {
          FlushText();
          return;  // eof-in-tag
        } else {
          StartAttribute(lastPos_);
          Reconsume();
          state_ = S::AttributeName;
        }
        break;
      }
      // 13.2.5.35 Before attribute value state
      case S::BeforeAttributeValue: {
        const int c = Consume();
        if (IsSpace(c)) break;
        THtmlAttribute& a = tag_.Attributes.back();
        if (c == '"' || c == '\'') {
          a.Quote = static_cast<char>(c);
          // The value's range excludes the quotes, while End will include the closing one. With
          // the '<' of <img alt="a&amp;b"> at offset 0, the value runs from 10 to 17, End is 18
          // and the tag's End is 19, though Value holds only the three bytes "a&b".
          a.ValueBegin = a.ValueEnd = pos_;
          state_ = c == '"' ? S::AttributeValueDoubleQuoted : S::AttributeValueSingleQuoted;
        } else if (c == '>') {
          // For "width=>" the empty value and End both lie at the '>'. Quote stays unset while
          // HasEquals is true, which is how Read in the page scan knows to insert before such an
          // attribute instead of after it.
          a.ValueBegin = a.ValueEnd = a.End = lastPos_;  // missing-attribute-value
          EmitTag();
        } else {
          // The end of input also comes this way; the unquoted state reads it again and ends the
          // run.
          a.ValueBegin = lastPos_;
          Reconsume();
          state_ = S::AttributeValueUnquoted;
        }
        break;
      }
      // 13.2.5.36 and 13.2.5.37 Attribute value (double-quoted), (single-quoted) states
      case S::AttributeValueDoubleQuoted:
      case S::AttributeValueSingleQuoted: {
        const char quote = state_ == S::AttributeValueDoubleQuoted ? '"' : '\'';
        {
          // The plain run of the value at once: up to its quote, a reference, a NUL or a CR.
          size_t end = pos_;
          while (end < page_.size()) {
            const uint8_t b = page_[end];
            if (b == quote || b == '&' || b == 0 || b == '\r') break;
            ++end;
          }
          // Added straight to Value and not as made characters, because these are page bytes the
          // decoder must still see. The run stops at a CR so that Consume can turn it into a line
          // feed.
          tag_.Attributes.back().Value.append(reinterpret_cast<const char*>(page_.data()) + pos_,
                                              end - pos_);
          pos_ = end;
        }
        const int c = Consume();
        if (c == quote) {
          THtmlAttribute& a = tag_.Attributes.back();
          a.ValueEnd = lastPos_;
          a.End = pos_;
          state_ = S::AfterAttributeValueQuoted;
        } else if (c == '&') {
          // Keeps which quote is open, so that after the reference the value goes on until that
          // same quote.
          returnState_ = state_;
          state_ = S::CharacterReference;
        } else if (c == 0) {
          AppendCharactersToAttributeValue(kReplacement);
        } else if (c == kEof) {
          FlushText();
          return;  // eof-in-tag
        } else {
          tag_.Attributes.back().Value += static_cast<char>(c);
        }
        break;
      }
      // 13.2.5.38 Attribute value (unquoted) state
      case S::AttributeValueUnquoted: {
        const int c = Consume();
        if (IsSpace(c) || c == '>' || c == kEof) {
          THtmlAttribute& a = tag_.Attributes.back();
          // An unquoted value ends where it stops, so both offsets are the same: in <img width=40>
          // with its '<' at offset 0, the value runs from 11 to 13, and End is 13 too.
          a.ValueEnd = a.End = lastPos_;
          if (c == kEof) {
            FlushText();
            return;  // eof-in-tag
          }
          if (c == '>') {
            EmitTag();
          } else {
            state_ = S::BeforeAttributeName;
          }
        } else if (c == '&') {
          returnState_ = S::AttributeValueUnquoted;
          state_ = S::CharacterReference;
        } else if (c == 0) {
          AppendCharactersToAttributeValue(kReplacement);
        } else {
          tag_.Attributes.back().Value += static_cast<char>(c);
        }
        break;
      }
      // 13.2.5.39 After attribute value (quoted) state
      case S::AfterAttributeValueQuoted: {
        const int c = Consume();
        if (IsSpace(c)) {
          state_ = S::BeforeAttributeName;
        } else if (c == '/') {
          state_ = S::SelfClosingStartTag;
        } else if (c == '>') {
          EmitTag();
        } else if (c == kEof) {
          FlushText();
          return;
        } else {
          Reconsume();  // missing-whitespace-between-attributes
          state_ = S::BeforeAttributeName;
        }
        break;
      }
      // 13.2.5.40 Self-closing start tag state
      case S::SelfClosingStartTag: {
        const int c = Consume();
        if (c == '>') {
          // Set for whatever tag ends in "/>"; whether it means anything is left to the sink.
          // TPageReader heeds it for svg, math and the elements inside them. A '/' elsewhere in
          // the tag is skipped and does not set it.
          tag_.SelfClosing = true;
          EmitTag();
        } else if (c == kEof) {
          FlushText();
          return;
        } else {
          Reconsume();  // unexpected-solidus-in-tag
          state_ = S::BeforeAttributeName;
        }
        break;
      }
      // 13.2.5.41 Bogus comment state
      case S::BogusComment: {
        const int c = Consume();
        if (c == '>' || c == kEof) {
          EmitComment();
          if (c == kEof) return;
          state_ = S::Data;
        } else if (c == 0) {
          comment_ += kReplacement;
        } else {
          comment_ += static_cast<char>(c);
        }
        break;
      }
      // 13.2.5.42 Markup declaration open state
      case S::MarkupDeclarationOpen: {
        // Nothing is consumed in this state; it only looks ahead, so on no match the bogus comment
        // begins with the character right after "<!".
        comment_.clear();
        if (NextIs("--", false)) {
          pos_ += 2;
          state_ = S::CommentStart;
        } else if (NextIs("doctype", true)) {
          pos_ += 7;
          state_ = S::Doctype;
        } else if (NextIs("[CDATA[", false)) {
          pos_ += 7;
          // The sink keeps this flag current: TPageReader sets it after the tags it handles, true
          // while the innermost open element is SVG or MathML. Elsewhere the section becomes a
          // comment that ends at the first '>', not at "]]>".
          if (cdataAllowed_) {
            state_ = S::CdataSection;
          } else {
            comment_ = "[CDATA[";  // cdata-in-html-content
            state_ = S::BogusComment;
          }
        } else {
          state_ = S::BogusComment;  // incorrectly-opened-comment
        }
        break;
      }
      // 13.2.5.43 Comment start state
      case S::CommentStart: {
        const int c = Consume();
        if (c == '-') {
          state_ = S::CommentStartDash;
        } else if (c == '>') {
          EmitComment();  // abrupt-closing-of-empty-comment
          state_ = S::Data;
        } else {
          Reconsume();
          state_ = S::Comment;
        }
        break;
      }
      // 13.2.5.44 Comment start dash state, 13.2.5.50 Comment end dash state: alike but for a '>'
      // right after "<!--" ("<!--->"), which ends the comment.
      case S::CommentStartDash:
      case S::CommentEndDash: {
        const int c = Consume();
        if (c == '-') {
          state_ = S::CommentEnd;
        } else if (c == '>' && state_ == S::CommentStartDash) {
          EmitComment();  // abrupt-closing-of-empty-comment
          state_ = S::Data;
        } else if (c == kEof) {
          EmitComment();
          return;
        } else {
          // The dash was held back until it was clear that it did not begin the comment's end; now
          // it belongs to the text, as in "a-b".
          comment_ += '-';
          Reconsume();
          state_ = S::Comment;
        }
        break;
      }
      // 13.2.5.45 Comment state
      case S::Comment: {
        const int c = Consume();
        if (c == '<') {
          comment_ += '<';
          state_ = S::CommentLessThanSign;
        } else if (c == '-') {
          // The dash is not added to the comment here. The states that follow either drop it, as
          // part of the closing "-->", or put it back.
          state_ = S::CommentEndDash;
        } else if (c == 0) {
          comment_ += kReplacement;
        } else if (c == kEof) {
          EmitComment();
          return;
        } else {
          comment_ += static_cast<char>(c);
        }
        break;
      }
      // 13.2.5.46 to 13.2.5.49 Comment less-than sign, ... bang, bang dash, bang dash dash
      case S::CommentLessThanSign: {
        const int c = Consume();
        if (c == '!') {
          // The '<' and '!' are part of the comment's text, but the dashes after them are held
          // back, since they may close it: "<!-- <!-->" is a whole comment with the text " <!".
          comment_ += '!';
          state_ = S::CommentLessThanSignBang;
        } else if (c == '<') {
          comment_ += '<';
        } else {
          Reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentLessThanSignBang: {
        const int c = Consume();
        if (c == '-') {
          state_ = S::CommentLessThanSignBangDash;
        } else {
          Reconsume();
          state_ = S::Comment;
        }
        break;
      }
      case S::CommentLessThanSignBangDash: {
        const int c = Consume();
        if (c == '-') {
          state_ = S::CommentLessThanSignBangDashDash;
        } else {
          Reconsume();
          // One dash has been seen and not yet added; CommentEndDash adds it if no second one
          // follows.
          state_ = S::CommentEndDash;
        }
        break;
      }
      case S::CommentLessThanSignBangDashDash: {
        Consume();
        Reconsume();  // '>' or EOF, or nested-comment: the comment end state decides
        state_ = S::CommentEnd;
        break;
      }
      // 13.2.5.51 Comment end state
      case S::CommentEnd: {
        const int c = Consume();
        if (c == '>') {
          EmitComment();
          state_ = S::Data;
        } else if (c == '!') {
          state_ = S::CommentEndBang;
        } else if (c == '-') {
          // With three dashes or more, only the last two can belong to the end, so one is moved
          // into the text and the state stays: "<!--a--->" gives the comment "a-".
          comment_ += '-';
        } else if (c == kEof) {
          EmitComment();
          return;
        } else {
          comment_ += "--";
          Reconsume();
          state_ = S::Comment;
        }
        break;
      }
      // 13.2.5.52 Comment end bang state
      case S::CommentEndBang: {
        const int c = Consume();
        if (c == '-') {
          // The "--!" turned out to be text, while the new dash may begin the real end and is
          // therefore left to CommentEndDash.
          comment_ += "--!";
          state_ = S::CommentEndDash;
        } else if (c == '>') {
          EmitComment();  // incorrectly-closed-comment
          state_ = S::Data;
        } else if (c == kEof) {
          EmitComment();
          return;
        } else {
          comment_ += "--!";
          Reconsume();
          state_ = S::Comment;
        }
        break;
      }
      // 13.2.5.53 DOCTYPE state
      case S::Doctype: {
        const int c = Consume();
        // Clears what an earlier doctype left, so that identifiers missing from this one stay
        // unset.
        doctype_ = {};
        if (c == kEof) {
          doctype_.ForceQuirks = true;
          EmitDoctype();
          return;
        }
        // Without a space the first letter is read again, so "<!doctypehtml>" still yields the
        // name "html".
        if (!IsSpace(c)) Reconsume();  // '>' and missing-whitespace-before-doctype-name
        state_ = S::BeforeDoctypeName;
        break;
      }
      // 13.2.5.54 Before DOCTYPE name state
      case S::BeforeDoctypeName: {
        const int c = Consume();
        if (IsSpace(c)) break;
        if (c == '>' || c == kEof) {
          doctype_.ForceQuirks = true;
          EmitDoctype();
          if (c == kEof) return;
          state_ = S::Data;
        } else {
          // Gives the optional name its first character here; the doctype name state dereferences
          // it and relies on that.
          doctype_.Name = c == 0 ? std::string(kReplacement) : std::string(1, Lower(c));
          state_ = S::DoctypeName;
        }
        break;
      }
      // 13.2.5.55 DOCTYPE name state
      case S::DoctypeName: {
        const int c = Consume();
        if (IsSpace(c)) {
          state_ = S::AfterDoctypeName;
        } else if (c == '>') {
          EmitDoctype();
          state_ = S::Data;
        } else if (c == 0) {
          *doctype_.Name += kReplacement;
        } else if (c == kEof) {
          doctype_.ForceQuirks = true;
          EmitDoctype();
          return;
        } else {
          *doctype_.Name += Lower(c);
        }
        break;
      }
      // 13.2.5.56 After DOCTYPE name state
      case S::AfterDoctypeName: {
        const int c = Consume();
        if (IsSpace(c)) break;
        if (c == '>') {
          EmitDoctype();
          state_ = S::Data;
        } else if (c == kEof) {
          doctype_.ForceQuirks = true;
          EmitDoctype();
          return;
        } else {
          // Steps back onto the first letter, because NextIs compares from pos_ and the keyword
          // includes the letter just consumed.
          Reconsume();
          if (NextIs("public", true)) {
            pos_ += 6;
            state_ = S::AfterDoctypePublicKeyword;
          } else if (NextIs("system", true)) {
            pos_ += 6;
            state_ = S::AfterDoctypeSystemKeyword;
          } else {
            doctype_.ForceQuirks = true;  // invalid-character-sequence-after-doctype-name
            state_ = S::BogusDoctype;
          }
        }
        break;
      }
      // 13.2.5.57, 13.2.5.58 (public), 13.2.5.63, 13.2.5.64 (system): after the keyword, before
      // the identifier.
      case S::AfterDoctypePublicKeyword:
      case S::BeforeDoctypePublicIdentifier:
      case S::AfterDoctypeSystemKeyword:
      case S::BeforeDoctypeSystemIdentifier: {
        const bool system =
            state_ == S::AfterDoctypeSystemKeyword || state_ == S::BeforeDoctypeSystemIdentifier;
        const bool afterKeyword =
            state_ == S::AfterDoctypePublicKeyword || state_ == S::AfterDoctypeSystemKeyword;
        const int c = Consume();
        if (IsSpace(c)) {
          if (afterKeyword) {
            state_ = system ? S::BeforeDoctypeSystemIdentifier : S::BeforeDoctypePublicIdentifier;
          }
        } else if (c == '"' || c == '\'') {
          (system ? doctype_.SystemId : doctype_.PublicId) = std::string();
          state_ = system ? (c == '"' ? S::DoctypeSystemIdentifierDoubleQuoted
                                      : S::DoctypeSystemIdentifierSingleQuoted)
                          : (c == '"' ? S::DoctypePublicIdentifierDoubleQuoted
                                      : S::DoctypePublicIdentifierSingleQuoted);
        } else if (c == '>' || c == kEof) {
          doctype_.ForceQuirks = true;
          EmitDoctype();
          if (c == kEof) return;
          state_ = S::Data;
        } else {
          doctype_.ForceQuirks = true;
          Reconsume();
          state_ = S::BogusDoctype;
        }
        break;
      }
      // 13.2.5.59, 13.2.5.60, 13.2.5.65, 13.2.5.66: the identifiers, quoted.
      case S::DoctypePublicIdentifierDoubleQuoted:
      case S::DoctypePublicIdentifierSingleQuoted:
      case S::DoctypeSystemIdentifierDoubleQuoted:
      case S::DoctypeSystemIdentifierSingleQuoted: {
        const bool system = state_ == S::DoctypeSystemIdentifierDoubleQuoted ||
                            state_ == S::DoctypeSystemIdentifierSingleQuoted;
        const char quote = state_ == S::DoctypePublicIdentifierDoubleQuoted ||
                                   state_ == S::DoctypeSystemIdentifierDoubleQuoted
                               ? '"'
                               : '\'';
        // Dereferencing is valid because the state that read the opening quote has just set this
        // identifier to an empty string. An identifier written as "" therefore stays distinct from
        // one that was left out.
        std::string& id = *(system ? doctype_.SystemId : doctype_.PublicId);
        const int c = Consume();
        if (c == quote) {
          state_ = system ? S::AfterDoctypeSystemIdentifier : S::AfterDoctypePublicIdentifier;
        } else if (c == 0) {
          id += kReplacement;
        } else if (c == '>' || c == kEof) {
          doctype_.ForceQuirks = true;  // abrupt-doctype-...-identifier, eof-in-doctype
          EmitDoctype();
          if (c == kEof) return;
          state_ = S::Data;
        } else {
          id += static_cast<char>(c);
        }
        break;
      }
      // 13.2.5.61 After DOCTYPE public identifier state, 13.2.5.62 Between DOCTYPE public and
      // system identifiers state
      case S::AfterDoctypePublicIdentifier:
      case S::BetweenDoctypePublicAndSystemIdentifiers: {
        const int c = Consume();
        if (IsSpace(c)) {
          state_ = S::BetweenDoctypePublicAndSystemIdentifiers;
        } else if (c == '>') {
          EmitDoctype();
          state_ = S::Data;
        } else if (c == '"' || c == '\'') {
          doctype_.SystemId = std::string();
          state_ = c == '"' ? S::DoctypeSystemIdentifierDoubleQuoted
                            : S::DoctypeSystemIdentifierSingleQuoted;
        } else if (c == kEof) {
          doctype_.ForceQuirks = true;
          EmitDoctype();
          return;
        } else {
          doctype_.ForceQuirks = true;
          Reconsume();
          state_ = S::BogusDoctype;
        }
        break;
      }
      // 13.2.5.67 After DOCTYPE system identifier state
      case S::AfterDoctypeSystemIdentifier: {
        const int c = Consume();
        if (IsSpace(c)) break;
        if (c == '>') {
          EmitDoctype();
          state_ = S::Data;
        } else if (c == kEof) {
          doctype_.ForceQuirks = true;
          EmitDoctype();
          return;
        } else {
          Reconsume();  // not quirks: unexpected-character-after-doctype-system-identifier
          state_ = S::BogusDoctype;
        }
        break;
      }
      // 13.2.5.68 Bogus DOCTYPE state
      case S::BogusDoctype: {
        const int c = Consume();
        if (c == '>' || c == kEof) {
          EmitDoctype();
          if (c == kEof) return;
          state_ = S::Data;
        }
        break;
      }
      // 13.2.5.69 to 13.2.5.71 CDATA section, bracket, end states
      case S::CdataSection: {
        const int c = Consume();
        if (c == ']') {
          state_ = S::CdataSectionBracket;
        } else if (c == kEof) {
          FlushText();
          return;
        } else {
          EmitChar(c);
        }
        break;
      }
      case S::CdataSectionBracket: {
        const int c = Consume();
        if (c == ']') {
          state_ = S::CdataSectionEnd;
        } else {
          // The ']' was held back as a possible start of "]]>"; as it is not, it goes out as text
          // and the current character is read again, which also covers the end of input.
          EmitChar(']');
          Reconsume();
          state_ = S::CdataSection;
        }
        break;
      }
      case S::CdataSectionEnd: {
        const int c = Consume();
        if (c == ']') {
          // Of several brackets the last two may still end the section, so one goes out and the
          // state stays: "a]]]>" gives the text "a]".
          EmitChar(']');
        } else if (c == '>') {
          state_ = S::Data;
        } else {
          EmitText("]]");
          Reconsume();
          state_ = S::CdataSection;
        }
        break;
      }
      // 13.2.5.72 Character reference state
      case S::CharacterReference: {
        // Holds the reference as written until it is resolved. Every way out of the reference
        // states goes through FlushReferenceBuffer, which empties it again.
        buffer_ = "&";
        const int c = Consume();
        if (IsAlnum(c)) {
          Reconsume();
          state_ = S::NamedCharacterReference;
        } else if (c == '#') {
          buffer_ += '#';
          state_ = S::NumericCharacterReference;
        } else {
          FlushReferenceBuffer();
          // The character after a lone '&' is judged by the state the reference interrupted, so a
          // quote, '<' or '>' there keeps its usual meaning.
          Reconsume();
          state_ = returnState_;
        }
        break;
      }
      case S::NamedCharacterReference:
        NamedReference();
        break;
      // 13.2.5.74 Ambiguous ampersand state
      case S::AmbiguousAmpersand: {
        const int c = Consume();
        if (IsAlnum(c)) {
          const char ch = static_cast<char>(c);
          if (InAttribute()) {
            tag_.Attributes.back().Value += ch;
          } else {
            EmitChar(c);
          }
        } else {
          Reconsume();  // ';': unknown-named-character-reference
          state_ = returnState_;
        }
        break;
      }
      // 13.2.5.75 Numeric character reference state
      case S::NumericCharacterReference: {
        referenceCode_ = 0;
        referenceOverflow_ = false;
        const int c = Consume();
        if (c == 'x' || c == 'X') {
          buffer_ += static_cast<char>(c);
          state_ = S::HexadecimalCharacterReferenceStart;
        } else {
          Reconsume();
          state_ = S::DecimalCharacterReferenceStart;
        }
        break;
      }
      // 13.2.5.76, 13.2.5.77: the start states; 13.2.5.78, 13.2.5.79: the digits.
      case S::HexadecimalCharacterReferenceStart:
      case S::DecimalCharacterReferenceStart: {
        const bool hex = state_ == S::HexadecimalCharacterReferenceStart;
        const int c = Consume();
        // Only a peek: the digit state must read this first digit itself in order to count it.
        // Without a digit, "&#" or "&#x" is put out as written.
        Reconsume();
        if (hex ? IsHexDigit(c) : IsDigit(c)) {
          state_ = hex ? S::HexadecimalCharacterReference : S::DecimalCharacterReference;
        } else {
          FlushReferenceBuffer();  // absence-of-digits-in-numeric-character-reference
          state_ = returnState_;
        }
        break;
      }
      case S::HexadecimalCharacterReference:
      case S::DecimalCharacterReference: {
        const bool hex = state_ == S::HexadecimalCharacterReference;
        const int c = Consume();
        if (hex ? IsHexDigit(c) : IsDigit(c)) {
          const uint32_t digit = static_cast<uint32_t>(AsciiHexValue(static_cast<char>(c)));
          // Once over the limit no more digits are added, though they are still consumed. The
          // largest value reached is 0x10FFFF * 16 + 15, which fits in 32 bits, so a long row of
          // digits cannot wrap round to a valid code.
          if (!referenceOverflow_) {
            referenceCode_ = referenceCode_ * (hex ? 16 : 10) + digit;
            if (referenceCode_ > 0x10FFFF) referenceOverflow_ = true;
          }
        } else {
          if (c != ';') Reconsume();  // missing-semicolon-after-character-reference
          state_ = S::NumericCharacterReferenceEnd;
        }
        break;
      }
      // 13.2.5.80 Numeric character reference end state
      case S::NumericCharacterReferenceEnd: {
        // An overflow is given a code just past the Unicode range, so the test below turns it into
        // U+FFFD, as it does zero and the surrogates.
        uint32_t code = referenceOverflow_ ? 0x110000 : referenceCode_;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
          code = 0xFFFD;
        } else if (code >= 0x80 && code <= 0x9F) {
          // The code points 0x80 to 0x9F stand for the windows-1252 characters of those bytes.
          code = Windows1252CodePoint(static_cast<uint8_t>(code));
        }
        // Drops the reference as written, such as "&#x", before its character takes that place.
        // The character is UTF-8, so it is flushed as a made one and the decoder leaves it alone.
        buffer_.clear();
        AppendUtf8(buffer_, code);
        FlushReferenceBuffer(true);
        state_ = returnState_;
        break;
      }
    }
  }
}

}  // namespace qv::pages
