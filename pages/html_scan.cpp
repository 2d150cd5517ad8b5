#include "pages/html_scan.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/ascii.h"

namespace qv::pages {
namespace {

// Gumbo's memory comes from an arena that goes at once with the scan: gumbo frees its tree
// recursively, which a deeply nested page would turn into a stack overflow, and the tree is
// walked here without recursion.
class TArena {
 public:
  static void* Allocate(void* self, size_t size) { return static_cast<TArena*>(self)->Take(size); }
  static void Release(void*, void*) {}

 private:
  void* Take(size_t size) {
    size = (size + 15) & ~size_t{15};
    if (size > kBlock / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(size));
      return blocks_.back().get();
    }
    if (blocks_.empty() || used_ + size > kBlock) {
      blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlock));
      currentStart_ = blocks_.back().get();
      used_ = 0;
    }
    void* at = currentStart_ + used_;
    used_ += size;
    return at;
  }

  static constexpr size_t kBlock = 256 * 1024;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  uint8_t* currentStart_ = nullptr;  // the block being filled
  size_t used_ = 0;
};

TAttribute ReadAttribute(const GumboAttribute& a, const char* page) {
  TAttribute out;
  out.Name = a.name;
  out.NameBegin = a.name_start.offset;
  out.End = a.name_end.offset;
  const std::string_view raw(a.original_value.data, a.original_value.length);
  out.HasValue = a.original_value.length > 0 && a.original_value.data != nullptr;
  if (out.HasValue) {
    const size_t rawBegin = static_cast<size_t>(a.original_value.data - page);
    out.End = rawBegin + raw.size();
    const char first = raw.front();
    if ((first == '"' || first == '\'') && raw.size() >= 2 && raw.back() == first) {
      out.Quote = first;
      out.ValueBegin = rawBegin + 1;
      out.ValueEnd = out.End - 1;
    } else {
      out.ValueBegin = rawBegin;
      out.ValueEnd = out.End;
    }
    const std::string_view inner(page + out.ValueBegin, out.ValueEnd - out.ValueBegin);
    // Without references the page's own bytes are the value (a Latin-1 name stays itself); with
    // them, the parser's decoded text (UTF-8, a byte of another encoding replaced).
    out.Value =
        inner.find('&') == std::string_view::npos ? std::string(inner) : std::string(a.value);
  } else {
    out.ValueBegin = out.ValueEnd = out.End;
  }
  return out;
}

// Where new attributes go inside a start tag's text, found as the tokenizer reads a tag (quoted
// values may hold '>' and '/'; a '/' right before '>' belongs to an unquoted value or closes the
// tag): after the attributes that come before the first repeated name (see below). An attribute
// written "name=" right before '>' would take what follows as its value: new attributes then go
// in front of it.
struct TInsertion {
  size_t At;
  bool BeforeName;
};

TInsertion EndOfAttributes(std::string_view tag) {
  struct TWritten {
    size_t Start, End;
    std::string Name;
    bool EqualsAtTheEnd = false;  // "name=" right before '>'
  };
  std::vector<TWritten> written;
  size_t at = 1;
  while (at < tag.size() && !IsAsciiWhitespace(tag[at]) && tag[at] != '/' && tag[at] != '>') ++at;
  const size_t afterName = at;
  size_t nameStart = at;
  enum { BeforeName, Name, AfterName, BeforeValue } state = BeforeName;
  const auto nameEnds = [&] {
    written.push_back({nameStart, at, AsciiLowered(tag.substr(nameStart, at - nameStart))});
  };
  while (at < tag.size() && !(state == BeforeName && tag[at] == '>')) {
    const char c = tag[at];
    switch (state) {
      case BeforeName:
        if (IsAsciiWhitespace(c) || c == '/') {
          ++at;
        } else {
          state = Name;
          nameStart = at++;  // a leading '=' belongs to the name
        }
        break;
      case Name:
        if (IsAsciiWhitespace(c) || c == '/' || c == '>' || c == '=') {
          nameEnds();
          state = c == '=' ? BeforeValue : IsAsciiWhitespace(c) ? AfterName : BeforeName;
          if (c == '=') ++at;
        } else {
          ++at;
        }
        break;
      case AfterName:
        if (IsAsciiWhitespace(c)) {
          ++at;
        } else if (c == '=') {
          state = BeforeValue;
          ++at;
        } else {
          state = BeforeName;
        }
        break;
      case BeforeValue:
        if (IsAsciiWhitespace(c)) {
          ++at;
        } else if (c == '"' || c == '\'') {
          const size_t close = tag.find(c, at + 1);
          at = close == std::string_view::npos ? tag.size() : close + 1;
          written.back().End = at;
          state = BeforeName;
        } else if (c == '>') {
          written.back().EqualsAtTheEnd = true;
          state = BeforeName;
        } else {
          while (at < tag.size() && !IsAsciiWhitespace(tag[at]) && tag[at] != '>') ++at;
          written.back().End = at;
          state = BeforeName;
        }
        break;
    }
  }
  if (state == Name) nameEnds();
  // The attributes before the first one that repeats an earlier name: this gumbo keeps adding
  // the names written after a dropped repeat to it, so new attributes go in front of the first
  // repeat. A name with bytes above ASCII counts as one (the parser replaces malformed bytes, and
  // two names that differ here may be the same there).
  size_t kept = 0;
  while (kept < written.size()) {
    const std::string& name = written[kept].Name;
    bool repeats = std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
    for (size_t k = 0; k < kept && !repeats; ++k) repeats = written[k].Name == name;
    if (repeats) break;
    ++kept;
  }
  if (kept > 0) {
    const TWritten& last = written[kept - 1];
    if (last.EqualsAtTheEnd) return {last.Start, true};
    return {last.End, false};
  }
  return {afterName, false};
}

bool AllUpper(std::string_view name) {
  bool letters = false;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') letters = true;
  }
  return letters;
}

// Whether the parser's positions of the element agree with the page's bytes: the tag text begins
// with '<' and the tag's name, and every attribute's name and value lie inside it, where the
// names are written. The parser counts some malformed bytes differently from their number, and
// its offsets then drift; a page where they do is not edited.
bool PositionsHold(const GumboElement& e, const char* page, size_t pageSize) {
  const std::string_view tag(e.original_tag.data, e.original_tag.length);
  const size_t begin = static_cast<size_t>(tag.data() - page);
  if (begin > pageSize || tag.size() > pageSize - begin || tag.size() < 3 || tag.front() != '<' ||
      tag.back() != '>') {
    return false;
  }
  const std::string_view name = gumbo_normalized_tagname(e.tag);
  if (tag.size() < name.size() + 2 || !EqualsIgnoringAsciiCase(tag.substr(1, name.size()), name)) {
    return false;
  }
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    const auto& a = *static_cast<const GumboAttribute*>(e.attributes.data[i]);
    const std::string_view written(a.original_name.data, a.original_name.length);
    const size_t at = a.name_start.offset;
    if (written.data() != page + at || at < begin || at + written.size() > begin + tag.size() ||
        !EqualsIgnoringAsciiCase(written, a.name)) {
      return false;
    }
    if (a.original_value.length > 0 &&
        (a.original_value.data < tag.data() ||
         a.original_value.data + a.original_value.length > tag.data() + tag.size())) {
      return false;
    }
  }
  return true;
}

void ReadElement(const GumboElement& e, TElementKind kind, const char* page, TPageScan& scan) {
  TPictureElement element;
  element.Kind = kind;
  element.TagBegin = static_cast<size_t>(e.original_tag.data - page);
  element.TagEnd = element.TagBegin + e.original_tag.length;
  element.Line = e.start_pos.line;
  element.Column = e.start_pos.column;
  // Columns count characters as editors do; the parser counts a byte-order mark as one, which no
  // editor shows.
  const bool byteOrderMark = std::string_view(page, 3) == "\xEF\xBB\xBF";
  if (element.Line == 1 && byteOrderMark && element.Column > 1) --element.Column;
  const TInsertion insertion = EndOfAttributes({e.original_tag.data, e.original_tag.length});
  element.InsertAt = element.TagBegin + insertion.At;
  element.InsertBeforeName = insertion.BeforeName;
  // What follows the insertion point must stay apart from the new attributes (a repeated name
  // written right after a quote, a '/' that would join an unquoted value).
  const char next = insertion.At < e.original_tag.length ? e.original_tag.data[insertion.At] : '>';
  element.InsertSpaceAfter = !insertion.BeforeName && !IsAsciiWhitespace(next) && next != '>';
  bool styleKnown = false;
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    const auto& raw = *static_cast<const GumboAttribute*>(e.attributes.data[i]);
    const TAttribute a = ReadAttribute(raw, page);
    if (!styleKnown && a.HasValue) {
      styleKnown = true;
      element.Quote = a.Quote;
      element.UpperCase = AllUpper({raw.original_name.data, raw.original_name.length});
    }
    std::optional<TAttribute>* slot = a.Name == "src"      ? &element.Src
                                      : a.Name == "srcset" ? &element.Srcset
                                      : a.Name == "width"  ? &element.Width
                                      : a.Name == "height" ? &element.Height
                                                           : nullptr;
    if (slot != nullptr && !*slot) *slot = a;
  }
  scan.Elements.push_back(std::move(element));
}

// Whether the element's parent, as the parser built the tree, is a <picture> (which this gumbo
// does not know by name: it is an element of an unknown tag, named so in the source).
bool InPicture(const GumboNode& node) {
  if (node.parent == nullptr || node.parent->type != GUMBO_NODE_ELEMENT) return false;
  const GumboElement& parent = node.parent->v.element;
  if (parent.tag != GUMBO_TAG_UNKNOWN || parent.original_tag.length < 9) return false;
  const std::string_view name(parent.original_tag.data + 1, 7);
  const char after = parent.original_tag.data[8];
  return EqualsIgnoringAsciiCase(name, "picture") &&
         (after == '>' || after == '/' || IsAsciiWhitespace(after));
}

std::string AttributeValue(const GumboElement& e, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
  return a == nullptr ? std::string() : std::string(a->value);
}

// The first character the parser replaces although it is well-formed: a C0 control other than
// tab, line feed, form feed and carriage return, DEL, a C1 control in UTF-8 (C2 80 to C2 9F), or
// a noncharacter (U+FDD0 to U+FDEF, and U+xFFFE and U+xFFFF of every plane).
std::optional<size_t> ControlCharacterAt(std::span<const uint8_t> page) {
  const auto at = [&](size_t i) { return i < page.size() ? page[i] : uint8_t{0}; };
  for (size_t i = 0; i < page.size(); ++i) {
    const uint8_t b = page[i];
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r') || b == 0x7F) return i;
    if (b == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) return i;
    if (b == 0xEF && at(i + 1) == 0xB7 && at(i + 2) >= 0x90 && at(i + 2) <= 0xAF) return i;
    if (b == 0xEF && at(i + 1) == 0xBF && (at(i + 2) == 0xBE || at(i + 2) == 0xBF)) return i;
    if (b >= 0xF0 && b <= 0xF4 && (at(i + 1) & 0x0F) == 0x0F && at(i + 2) == 0xBF &&
        (at(i + 3) == 0xBE || at(i + 3) == 0xBF)) {
      return i;
    }
  }
  return std::nullopt;
}

bool IsElement(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE;
}

// The page's tree, its memory in the arena. Columns count a tab as one character.
const GumboNode& Parse(std::span<const uint8_t> page, TArena& arena, int tabStop = 8) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &TArena::Allocate;
  options.deallocator = &TArena::Release;
  options.userdata = &arena;
  options.tab_stop = tabStop;
  options.max_errors = 0;
  const GumboOutput* output =
      gumbo_parse_with_options(&options, reinterpret_cast<const char*>(page.data()), page.size());
  return *output->document;
}

// Visits the tree depth first in document order, with a stack of its own: enter before a node's
// children (false stops the walk), leave after them.
template <typename Enter, typename Leave>
void Walk(const GumboNode& root, Enter&& enter, Leave&& leave) {
  std::vector<std::pair<const GumboNode*, unsigned>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == 0 && node->type != GUMBO_NODE_DOCUMENT && !enter(*node)) return;
    const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                  : IsElement(*node)                ? &node->v.element.children
                                                                    : nullptr;
    if (children == nullptr || next >= children->length) {
      if (node->type != GUMBO_NODE_DOCUMENT) leave(*node);
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[next++]);
    stack.emplace_back(child, 0);
  }
}

}  // namespace

std::string DomOutline(std::span<const uint8_t> page) {
  TArena arena;
  std::string out;
  Walk(
      Parse(page, arena),
      [&out](const GumboNode& node) {
        if (!IsElement(node)) {
          out += "[" + std::to_string(node.type) + ":";
          out += node.v.text.text;
          out += "]";
          return true;
        }
        const GumboElement& e = node.v.element;
        const bool picture =
            e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_INPUT || e.tag == GUMBO_TAG_SOURCE;
        out += "<" + std::to_string(e.tag) + ":" + std::to_string(e.tag_namespace);
        if (e.tag == GUMBO_TAG_UNKNOWN) out.append(e.original_tag.data, e.original_tag.length);
        for (unsigned i = 0; i < e.attributes.length; ++i) {
          const auto& a = *static_cast<const GumboAttribute*>(e.attributes.data[i]);
          const std::string_view name = a.name;
          if (picture && (name == "width" || name == "height")) continue;
          out += " ";
          out += name;
          out += "=";
          out += a.value;
        }
        out += ">";
        return true;
      },
      [&out](const GumboNode& node) {
        if (IsElement(node)) out += "</>";
      });
  return out;
}

TPageScan ScanPage(std::span<const uint8_t> page) {
  TPageScan scan;
  if (page.size() > kMaxPageBytes) {
    scan.Problem = {TPageProblem::TooLarge,
                    "larger than " + std::to_string(kMaxPageBytes >> 20) + " MiB, not checked"};
    return scan;
  }
  if (page.size() >= 2 &&
      ((page[0] == 0xFF && page[1] == 0xFE) || (page[0] == 0xFE && page[1] == 0xFF))) {
    scan.Problem = {TPageProblem::Utf16,
                    "a UTF-16 page (byte-order mark); only ASCII-compatible encodings are checked"};
    return scan;
  }
  // The parser takes a NUL or another control character for U+FFFD, and its source offsets then
  // drift from the bytes: such a page (a text page has none) is left alone rather than edited in
  // the wrong place.
  if (const std::optional<size_t> at = ControlCharacterAt(page)) {
    scan.Problem = {TPageProblem::ControlCharacter, "a control character (byte " +
                                                        std::to_string(page[*at]) + " at offset " +
                                                        std::to_string(*at) + "); not checked"};
    return scan;
  }
  TArena arena;
  const char* text = reinterpret_cast<const char*>(page.data());
  const auto enter = [&](const GumboNode& node) {
    if (!IsElement(node)) return true;
    const GumboElement& e = node.v.element;
    // A tag the file ends inside is dropped by a browser (this parser keeps it).
    const bool whole =
        e.original_tag.length > 0 && e.original_tag.data[e.original_tag.length - 1] == '>';
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML || !whole) return true;
    const bool read = e.tag == GUMBO_TAG_IMG || e.tag == GUMBO_TAG_INPUT ||
                      e.tag == GUMBO_TAG_SOURCE || e.tag == GUMBO_TAG_BASE;
    if (read && !PositionsHold(e, text, page.size())) {
      scan.Elements.clear();
      scan.Problem = {TPageProblem::PositionsDrift,
                      "the parser's positions drift from the page's bytes (malformed UTF-8?); "
                      "not checked"};
      return false;
    }
    if (e.tag == GUMBO_TAG_IMG) {
      ReadElement(e, TElementKind::Img, text, scan);
    } else if (e.tag == GUMBO_TAG_INPUT) {
      if (AsciiLowered(AttributeValue(e, "type")) == "image") {
        ReadElement(e, TElementKind::InputImage, text, scan);
      }
    } else if (e.tag == GUMBO_TAG_SOURCE && InPicture(node)) {
      ReadElement(e, TElementKind::PictureSource, text, scan);
    } else if (e.tag == GUMBO_TAG_BASE && !scan.BaseHref &&
               gumbo_get_attribute(&e.attributes, "href") != nullptr) {
      scan.BaseHref = AttributeValue(e, "href");
    }
    return true;
  };
  Walk(Parse(page, arena, /*tabStop=*/1), enter, [](const GumboNode&) {});
  return scan;
}

}  // namespace qv::pages
