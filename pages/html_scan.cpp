#include "pages/html_scan.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "pages/html_tokenizer.h"
#include "platform/ascii.h"

namespace qv::pages {
namespace {

using S = TTokenizerState;

enum class TNamespace : uint8_t { Html, Svg, MathMl };

bool In(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// 13.1.2 Elements: the void elements, which have no end tag and are never open.
bool IsVoid(std::string_view name) {
  return In(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                   "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"});
}

// 13.2.6.5 The rules for parsing tokens in foreign content: the start tags that end foreign
// content ("font" only with color, face or size).
bool BreaksOutOfForeignContent(const THtmlTag& tag) {
  if (tag.Name == "font") {
    return std::any_of(tag.Attributes.begin(), tag.Attributes.end(), [](const THtmlAttribute& a) {
      return a.Name == "color" || a.Name == "face" || a.Name == "size";
    });
  }
  return In(tag.Name,
            {"b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
             "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
             "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
             "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
             "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"});
}

// 13.2.6.4.7 The "in body" insertion mode: the start tags that set the frameset-ok flag to "not
// ok" (after which a <frameset> is ignored); "body" does too.
bool EndsFramesetOk(const THtmlTag& tag) {
  if (tag.Name == "input") {
    return std::none_of(tag.Attributes.begin(), tag.Attributes.end(), [](const THtmlAttribute& a) {
      return !a.Repeated && a.Name == "type" && AsciiLowered(a.Value) == "hidden";
    });
  }
  return In(tag.Name,
            {"applet", "area",   "body",   "br",    "button",   "dd",  "dt",      "embed",
             "hr",     "iframe", "image",  "img",   "keygen",   "li",  "listing", "marquee",
             "object", "pre",    "select", "table", "textarea", "wbr", "xmp"});
}

// The tokenizer state an HTML start tag leaves behind (13.2.6.4.4 "in head", 13.2.6.4.7 "in
// body"; scripting is off, as for a page tool: <noscript> holds elements).
std::optional<S> TextStateAfter(std::string_view name) {
  if (name == "title" || name == "textarea") return S::Rcdata;
  if (In(name, {"style", "xmp", "iframe", "noembed", "noframes"})) return S::Rawtext;
  if (name == "script") return S::ScriptData;
  if (name == "plaintext") return S::Plaintext;
  return std::nullopt;
}

// Line and column of offsets met in increasing order, counted as editors count: lines end at LF,
// CR LF or CR; a column is a character (a UTF-8 sequence, or a byte that is none), a tab is one;
// the byte-order mark is not counted.
class TPositionCounter {
 public:
  explicit TPositionCounter(std::span<const uint8_t> page) : page_(page) {
    if (page.size() >= 3 && page[0] == 0xEF && page[1] == 0xBB && page[2] == 0xBF) at_ = 3;
  }
  void AdvanceTo(size_t offset) {
    while (at_ < offset) {
      const uint8_t b = page_[at_];
      if (b > '\r' && b < 0x80) {  // the usual byte: one column
        ++at_;
        ++column_;
        continue;
      }
      if (b == '\n' || b == '\r') {
        at_ +=
            b == '\r' && at_ + 1 < page_.size() && page_[at_ + 1] == '\n' ? size_t{2} : size_t{1};
        ++line_;
        column_ = 1;
        continue;
      }
      at_ += SequenceLength(at_);
      ++column_;
    }
  }
  unsigned Line() const { return line_; }
  unsigned Column() const { return column_; }

 private:
  // A well-formed UTF-8 sequence at i, else 1.
  size_t SequenceLength(size_t i) const {
    const uint8_t b = page_[i];
    const size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    if (n == 1 || i + n > page_.size()) return 1;
    for (size_t k = 1; k < n; ++k) {
      if ((page_[i + k] & 0xC0) != 0x80) return 1;
    }
    return n;
  }

  std::span<const uint8_t> page_;
  size_t at_ = 0;
  unsigned line_ = 1, column_ = 1;
};

bool AllUpper(std::string_view name) {
  bool letters = false;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') letters = true;
  }
  return letters;
}

TAttribute ToAttribute(const THtmlAttribute& a) {
  TAttribute out;
  out.Name = a.Name;
  out.NameBegin = a.NameBegin;
  out.ValueBegin = a.ValueBegin;
  out.ValueEnd = a.ValueEnd;
  out.End = a.End;
  out.Quote = a.Quote;
  out.HasValue = a.Quote != 0 || a.ValueEnd > a.ValueBegin;
  out.Value = a.Value;  // as the browser reads it (references, and the page's encoding, decoded)
  return out;
}

// The tree builder, as far as it decides which start tags become picture elements and which
// tokenizer state follows a tag: a stack of the open elements' names and namespaces, with the
// positions of each name on it so that an end tag finds its element in constant time.
class TPageReader final : public THtmlTokenSink {
 public:
  // visit takes the picture elements; outline, when given, every token the tree builder sees
  // (PageOutline).
  TPageReader(std::span<const uint8_t> page, const TElementVisitor* visit,
              std::string* outline = nullptr)
      : page_(reinterpret_cast<const char*>(page.data()), page.size()),
        positions_(page),
        visit_(visit),
        outline_(outline),
        tokenizer_(page, *this) {}

  void SetAttributeDecoder(const TAttributeDecoder* decoder) {
    tokenizer_.SetAttributeDecoder(decoder);
  }
  // The tree, the stylesheets and the picture elements' nodes go into structure from now on.
  void SetStructure(TPageStructure* structure) {
    structure_ = structure;
    structure_->Tree.resize(2);
    structure_->Tree[0].Name = "html";
    structure_->Tree[1].Name = "body";
    structure_->Tree[1].Parent = 0;
    structure_->Tree[0].HasChildren = true;
    lastChild_ = {1, -1};
  }

  void Run() { tokenizer_.Run(); }
  const std::optional<std::string>& BaseHref() const { return baseHref_; }

  // Text only matters while a <frameset> may still replace the body (or for an outline).
  bool WantsText() const override { return true; }
  void OnText(std::string_view text) override {
    if (outline_ != nullptr) outline_->append("[").append(text).append("]");
    if (structure_ != nullptr && inStyle_ && !stack_.empty() && stack_.back().Name == "style") {
      structure_->StyleSheets.back().Text += text;
    }
    if (!framesetOk_ || InRawText()) return;
    if (std::any_of(text.begin(), text.end(), [](char c) { return !IsAsciiWhitespace(c); })) {
      EndFramesetOk();
    }
  }
  void OnComment(std::string_view text) override {
    if (outline_ != nullptr) outline_->append("<!").append(text).append(">");
  }

  void OnTag(const THtmlTag& tag) override {
    if (outline_ != nullptr) Outline(tag);
    if (framesetTaken_) return;  // 13.2.6.4.20 "in frameset" and after: no element is inserted
    if (tag.EndTag) {
      EndTag(tag.Name);
    } else if (!stack_.empty() && stack_.back().Namespace != TNamespace::Html &&
               !HtmlRulesApply(tag)) {
      ForeignStartTag(tag);
    } else {
      HtmlStartTag(tag);
    }
    tokenizer_.SetCdataAllowed(!stack_.empty() && stack_.back().Namespace != TNamespace::Html);
  }

 private:
  struct TOpen {
    std::string Name;
    TNamespace Namespace;
    int Node = -1;                            // in the structure's tree
    bool HtmlIntegrationPoint = false;        // svg foreignObject, desc, title; annotation-xml
    bool MathMlTextIntegrationPoint = false;  // mi, mo, mn, ms, mtext
  };

  void EndFramesetOk() {
    framesetOk_ = false;
    if (outline_ == nullptr && structure_ == nullptr) tokenizer_.SetWantsText(false);
  }

  void Outline(const THtmlTag& tag) {
    std::string& out = *outline_;
    out += tag.EndTag ? "</" : "<";
    out += tag.Name;
    const bool picture = In(tag.Name, {"img", "image", "input", "source"});
    for (const THtmlAttribute& a : tag.Attributes) {
      if (picture && (a.Name == "width" || a.Name == "height")) continue;
      out.append(" ").append(a.Name).append("=").append(a.Value);
    }
    out += tag.SelfClosing ? "/>" : ">";
  }

  bool InRawText() const {
    return !stack_.empty() && stack_.back().Namespace == TNamespace::Html &&
           TextStateAfter(stack_.back().Name).has_value();
  }

  // 13.2.6 Tree construction dispatcher: the adjusted current node lets HTML rules apply.
  bool HtmlRulesApply(const THtmlTag& tag) const {
    const TOpen& top = stack_.back();
    if (top.MathMlTextIntegrationPoint && tag.Name != "mglyph" && tag.Name != "malignmark") {
      return true;
    }
    if (top.Namespace == TNamespace::MathMl && top.Name == "annotation-xml" && tag.Name == "svg") {
      return true;
    }
    return top.HtmlIntegrationPoint;
  }

  void Push(std::string name, TNamespace ns, bool htmlPoint = false, bool textPoint = false) {
    auto& positions = ns == TNamespace::Html ? html_[name] : foreign_[name];
    positions.push_back(stack_.size());
    stack_.push_back({std::move(name), ns, node_, htmlPoint, textPoint});
  }

  // The tree node of a start tag: html and body are the tree's own two (their attributes
  // added), the others go under the current node (under body where that would be html).
  void AddNode(const THtmlTag& tag, const std::string& name) {
    if (structure_ == nullptr) return;
    TDomTree& tree = structure_->Tree;
    const auto merge = [&](int node) {
      for (const THtmlAttribute& a : tag.Attributes) {
        if (!a.Repeated && tree[size_t(node)].Attribute(a.Name) == nullptr) {
          tree[size_t(node)].Attributes.emplace_back(a.Name, a.Value);
        }
      }
      node_ = node;
    };
    if (name == "html") return merge(0);
    if (name == "body") return merge(1);
    int parent = stack_.empty() ? 1 : stack_.back().Node;
    if (parent < 0 || (parent == 0 && name != "head")) parent = 1;
    const int node = static_cast<int>(tree.size());
    TDomNode& n = tree.emplace_back();
    n.Name = name;
    for (const THtmlAttribute& a : tag.Attributes) {
      if (!a.Repeated) n.Attributes.emplace_back(a.Name, a.Value);
    }
    n.Parent = parent;
    tree[size_t(parent)].HasChildren = true;
    if (tree[size_t(parent)].FirstChild < 0) tree[size_t(parent)].FirstChild = node;
    if (lastChild_.size() < tree.size()) lastChild_.resize(tree.size(), -1);
    const int previous = lastChild_[size_t(parent)];
    if (previous >= 0) {
      tree[size_t(node)].Previous = previous;
      tree[size_t(previous)].Next = node;
    }
    lastChild_[size_t(parent)] = node;
    node_ = node;
  }

  void AddStyleSheet(const THtmlTag& tag, const std::string& name) {
    if (structure_ == nullptr) return;
    const auto value = [&](std::string_view attribute) -> const std::string* {
      for (const THtmlAttribute& a : tag.Attributes) {
        if (!a.Repeated && a.Name == attribute) return &a.Value;
      }
      return nullptr;
    };
    const std::string* media = value("media");
    if (name == "style") {
      positions_.AdvanceTo(tag.End);
      structure_->StyleSheets.push_back({false, {}, media ? *media : "", positions_.Line()});
      inStyle_ = true;
      return;
    }
    // <link rel=stylesheet href>, not an alternate one, not disabled.
    const std::string* rel = value("rel");
    const std::string* href = value("href");
    if (rel == nullptr || href == nullptr || value("disabled") != nullptr) return;
    bool sheet = false, alternate = false;
    const std::string words = AsciiLowered(*rel);
    for (size_t at = 0; at < words.size();) {
      while (at < words.size() && IsAsciiWhitespace(words[at])) ++at;
      size_t end = at;
      while (end < words.size() && !IsAsciiWhitespace(words[end])) ++end;
      const std::string_view word = std::string_view(words).substr(at, end - at);
      sheet = sheet || word == "stylesheet";
      alternate = alternate || word == "alternate";
      at = end;
    }
    if (!sheet || alternate) return;
    positions_.AdvanceTo(tag.Begin);
    structure_->StyleSheets.push_back({true, *href, media ? *media : "", positions_.Line()});
  }

  void PopTo(size_t size) {
    while (stack_.size() > size) {
      const TOpen& top = stack_.back();
      auto& map = top.Namespace == TNamespace::Html ? html_ : foreign_;
      auto it = map.find(top.Name);
      it->second.pop_back();
      if (it->second.empty()) map.erase(it);
      stack_.pop_back();
    }
  }

  // The position of the topmost open element of the name, in the namespace's map.
  static std::optional<size_t> Topmost(
      const std::unordered_map<std::string, std::vector<size_t>>& map, const std::string& name) {
    const auto it = map.find(name);
    return it == map.end() ? std::nullopt : std::optional<size_t>(it->second.back());
  }

  // 13.2.6.5 (any other end tag) and 13.2.6.4.7 (any other end tag): the element of the name is
  // popped with what is open above it. In foreign content the element is looked for above the
  // nearest HTML element first.
  void EndTag(const std::string& name) {
    if (name == "body" || name == "html") return;  // after body, elements still land in body
    if (!stack_.empty() && stack_.back().Namespace != TNamespace::Html) {
      const std::optional<size_t> foreign = Topmost(foreign_, name);
      const std::optional<size_t> html = Topmost(html_, name);
      if (foreign && (!html || *foreign > *html)) {
        PopTo(*foreign);
        return;
      }
    }
    if (const std::optional<size_t> at = Topmost(html_, name)) PopTo(*at);
  }

  void ForeignStartTag(const THtmlTag& tag) {
    if (BreaksOutOfForeignContent(tag)) {
      while (!stack_.empty() && stack_.back().Namespace != TNamespace::Html &&
             !stack_.back().HtmlIntegrationPoint && !stack_.back().MathMlTextIntegrationPoint) {
        PopTo(stack_.size() - 1);
      }
      HtmlStartTag(tag);
      return;
    }
    AddNode(tag, tag.Name);
    if (tag.SelfClosing) return;
    const TNamespace ns = stack_.back().Namespace;
    bool htmlPoint = false, textPoint = false;
    if (ns == TNamespace::Svg) {
      htmlPoint = In(tag.Name, {"foreignobject", "desc", "title"});
    } else {
      textPoint = In(tag.Name, {"mi", "mo", "mn", "ms", "mtext"});
      if (tag.Name == "annotation-xml") {
        for (const THtmlAttribute& a : tag.Attributes) {
          if (!a.Repeated && a.Name == "encoding") {
            const std::string encoding = AsciiLowered(a.Value);
            htmlPoint = encoding == "text/html" || encoding == "application/xhtml+xml";
          }
        }
      }
    }
    Push(tag.Name, ns, htmlPoint, textPoint);
  }

  void HtmlStartTag(const THtmlTag& tag) {
    // "image": a parse error; the tag is read as "img" (Chromium probe: shown as an <img>).
    const std::string& name = tag.Name == "image" ? kImg : tag.Name;
    if (name == "svg" || name == "math") {
      AddNode(tag, name);
      if (!tag.SelfClosing) Push(name, name == "svg" ? TNamespace::Svg : TNamespace::MathMl);
      return;
    }
    if (name == "frameset" && framesetOk_) {
      framesetTaken_ = true;  // the body is replaced; nothing after it is an element
      return;
    }
    if (EndsFramesetOk(tag)) EndFramesetOk();
    AddNode(tag, name);
    if (name == "link") AddStyleSheet(tag, name);
    if (name == "img") {
      Read(tag, TElementKind::Img);
    } else if (name == "input") {
      const auto type = std::find_if(tag.Attributes.begin(), tag.Attributes.end(),
                                     [](const THtmlAttribute& a) { return a.Name == "type"; });
      if (type != tag.Attributes.end() && AsciiLowered(type->Value) == "image") {
        Read(tag, TElementKind::InputImage);
      }
    } else if (name == "source") {
      // Inside <picture>: its parent is the current node.
      if (!stack_.empty() && stack_.back().Namespace == TNamespace::Html &&
          stack_.back().Name == "picture") {
        Read(tag, TElementKind::PictureSource);
      }
    } else if (name == "base" && !baseHref_) {
      for (const THtmlAttribute& a : tag.Attributes) {
        if (a.Name == "href") {
          baseHref_ = a.Value;
          break;
        }
      }
    }
    if (IsVoid(name)) return;
    inStyle_ = false;
    if (name == "style") AddStyleSheet(tag, name);
    if (const std::optional<S> state = TextStateAfter(name)) {
      tokenizer_.SetState(*state);
      tokenizer_.SetLastStartTag(name);
    }
    Push(name, TNamespace::Html);
  }

  void Read(const THtmlTag& tag, TElementKind kind) {
    if (structure_ != nullptr) structure_->PictureNodes.push_back(node_);
    if (visit_ == nullptr) return;
    TPictureElement& element = element_;
    element = TPictureElement();
    element.Kind = kind;
    element.TagBegin = tag.Begin;
    element.TagEnd = tag.End;
    positions_.AdvanceTo(tag.Begin);
    element.Line = positions_.Line();
    element.Column = positions_.Column();
    // New attributes go after the last attribute, or after the name. An attribute written
    // "name=" right before the tag's end would take them as its value: they go in front of it.
    element.InsertAt = tag.Begin + 1;
    while (element.InsertAt < tag.End && !IsAsciiWhitespace(page_[element.InsertAt]) &&
           page_[element.InsertAt] != '/' && page_[element.InsertAt] != '>') {
      ++element.InsertAt;
    }
    bool styleKnown = false;
    for (const THtmlAttribute& a : tag.Attributes) {
      element.InsertAt = a.End;
      element.InsertBeforeName = false;
      if (a.HasEquals && a.Quote == 0 && a.ValueBegin == a.ValueEnd) {
        element.InsertAt = a.NameBegin;
        element.InsertBeforeName = true;
      }
      if (!styleKnown && (a.Quote != 0 || a.ValueEnd > a.ValueBegin)) {
        styleKnown = true;
        element.Quote = a.Quote;
        element.UpperCase = AllUpper(page_.substr(a.NameBegin, a.NameEnd - a.NameBegin));
      }
      if (a.Repeated) continue;  // the first of a name counts, as in browsers
      std::optional<TAttribute>* slot = a.Name == "src"      ? &element.Src
                                        : a.Name == "srcset" ? &element.Srcset
                                        : a.Name == "sizes"  ? &element.Sizes
                                        : a.Name == "type"   ? &element.Type
                                        : a.Name == "width"  ? &element.Width
                                        : a.Name == "height" ? &element.Height
                                        : a.Name == "style"  ? &element.Style
                                                             : nullptr;
      if (slot != nullptr) *slot = ToAttribute(a);
    }
    // A space after the new attributes only where the next byte would join them: a name or
    // value right after, or a '/' after a new unquoted value.
    const char next = element.InsertAt < page_.size() ? page_[element.InsertAt] : '>';
    element.InsertSpaceAfter = !element.InsertBeforeName && !IsAsciiWhitespace(next) &&
                               next != '>' && !(next == '/' && element.Quote != 0);
    element.Ignored = AfterIgnoreComment(tag.Begin);
    (*visit_)(element);
  }

  // Whether the bytes before the tag, white space aside, end a <!-- quorvel-pages-ignore -->.
  bool AfterIgnoreComment(size_t tagBegin) const {
    size_t at = tagBegin;
    while (at > 0 && IsAsciiWhitespace(page_[at - 1])) --at;
    if (at < 3 || page_.substr(at - 3, 3) != "-->") return false;
    const size_t open = page_.rfind("<!--", at - 3);
    return open != std::string_view::npos &&
           AsciiTrimmed(page_.substr(open + 4, at - 3 - open - 4)) == "quorvel-pages-ignore";
  }

  inline static const std::string kImg = "img";

  std::string_view page_;
  TPositionCounter positions_;
  const TElementVisitor* visit_;
  std::string* outline_;
  TPictureElement element_;  // the one being visited, its strings' memory kept for the next
  std::optional<std::string> baseHref_;
  THtmlTokenizer tokenizer_;
  TPageStructure* structure_ = nullptr;
  std::vector<int> lastChild_;  // of each node, while its children come
  int node_ = -1;               // the node of the tag being read
  bool inStyle_ = false;        // the text that comes is a <style> element's
  std::vector<TOpen> stack_;
  std::unordered_map<std::string, std::vector<size_t>> html_, foreign_;
  bool framesetOk_ = true;
  bool framesetTaken_ = false;
};

}  // namespace

TPageFailure CheckablePage(std::span<const uint8_t> page) {
  if (page.size() > kMaxPageBytes) {
    return {TPageProblem::TooLarge,
            "larger than " + std::to_string(kMaxPageBytes >> 20) + " MiB, not checked"};
  }
  if (page.size() >= 2 &&
      ((page[0] == 0xFF && page[1] == 0xFE) || (page[0] == 0xFE && page[1] == 0xFF))) {
    return {TPageProblem::Utf16,
            "a UTF-16 page (byte-order mark); only ASCII-compatible encodings are checked"};
  }
  return {};
}

TPageFailure ScanPage(std::span<const uint8_t> page, const TElementVisitor& visit,
                      const TAttributeDecoder* decoder) {
  if (TPageFailure problem = CheckablePage(page)) return problem;
  TPageReader reader(page, &visit);
  reader.SetAttributeDecoder(decoder);
  reader.Run();
  return {};
}

std::optional<std::string> FindBaseHref(std::span<const uint8_t> page,
                                        const TAttributeDecoder* decoder) {
  // Most pages have no <base>: a search for its name spares them a second reading.
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  bool named = false;
  for (size_t at = text.find('<'); at != std::string_view::npos && !named;
       at = text.find('<', at + 1)) {
    named = EqualsIgnoringAsciiCase(text.substr(at + 1, 4), "base");
  }
  if (!named) return std::nullopt;
  TPageReader reader(page, nullptr);
  reader.SetAttributeDecoder(decoder);
  reader.Run();
  return reader.BaseHref();
}

bool MayHaveStyles(std::span<const uint8_t> page) {
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  for (size_t at = text.find_first_of("sS"); at != std::string_view::npos;
       at = text.find_first_of("sS", at + 1)) {
    if (EqualsIgnoringAsciiCase(text.substr(at, 5), "style")) return true;
  }
  return false;
}

TPageStructure ReadPageStructure(std::span<const uint8_t> page, const TAttributeDecoder* decoder) {
  TPageStructure structure;
  if (CheckablePage(page)) return structure;
  TPageReader reader(page, nullptr);
  reader.SetAttributeDecoder(decoder);
  reader.SetStructure(&structure);
  reader.Run();
  structure.BaseHref = reader.BaseHref();
  return structure;
}

std::string PageOutline(std::span<const uint8_t> page) {
  std::string outline;
  TPageReader(page, nullptr, &outline).Run();
  return outline;
}

}  // namespace qv::pages
