/*
 * Turns stylesheet text into a flat list of style rules, each with its selector text, line, layer
 * number and wanted declarations, plus a list of imports. FindEnd decides where preludes, blocks
 * and values end, and its callers work with the offsets it returns. Rules walks a stretch of the
 * sheet and calls itself for the blocks of grouping at-rules; StyleRule emits one rule, then its
 * nested rules with the parent's selectors written into theirs. Line counter, layer numbers and
 * result are shared by the whole walk, which has to go forward through the text once.
 * ParseDeclarations serves that walk and also reads a bare declaration block.
 */
#include "pages/css_syntax.h"

#include <algorithm>
#include <map>

#include "pages/css_value.h"
#include "pages/media_query.h"
#include "platform/ascii.h"

namespace qv::pages {
namespace {

// Where a piece of CSS ends: the first of the stop characters outside strings, comments and
// nested brackets, or the end of the text.
size_t FindEnd(std::string_view text, size_t at, std::string_view stops) {
  // The closing brackets still awaited, innermost last. A closer that does not fit the last one is
  // passed over: in "(a]b)" the ']' changes nothing and the ')' ends the group.
  std::vector<char> closers;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      const size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 2;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A line break also ends a string, so a missing quote does not swallow the rest of the
      // sheet. A backslash takes the next character with it, so an escaped quote does not close
      // the string.
      for (++at; at < text.size() && text[at] != c && text[at] != '\n'; ++at) {
        if (text[at] == '\\') ++at;
      }
      ++at;
      continue;
    }
    if (c == '\\') {
      at += 2;
      continue;
    }
    // Stops are tested before brackets are opened, so a '{' among the stops is returned, not
    // entered. To find that block's end, a caller starts one past it and asks for '}'.
    if (closers.empty() && stops.find(c) != std::string_view::npos) return at;
    if (c == '(' || c == '[' || c == '{') {
      closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
    } else if (!closers.empty() && c == closers.back()) {
      closers.pop_back();
    } else if (closers.empty() && (c == ')' || c == ']' || c == '}') &&
               stops.find(c) != std::string_view::npos) {
      return at;
    }
    ++at;
  }
  // An escape or an unclosed string at the very end can carry the offset past the text; callers
  // cut substrings with the result, so it is capped.
  return std::min(at, text.size());
}

// The text with its comments as single spaces, trimmed.
std::string WithoutComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char quote = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quote == 0 && c == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      const size_t end = text.find("*/", at + 2);
      at = end == std::string_view::npos ? text.size() : end + 1;
      out += ' ';
      continue;
    }
    if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    } else if (c == '\\' && at + 1 < text.size()) {
      // An escaped character is copied together with its backslash, so that an escaped quote
      // neither opens nor closes a string here.
      out += c;
      out += text[++at];
      continue;
    }
    out += c;
  }
  return std::string(AsciiTrimmed(out));
}

// An empty list asks for every property.
bool Wanted(std::string_view property, const std::vector<std::string_view>& properties) {
  return properties.empty() ||
         std::find(properties.begin(), properties.end(), property) != properties.end();
}

// Whether a property's name is a CSS identifier (custom properties, --name, too).
bool IsIdentifier(std::string_view name) {
  size_t i = 0;
  if (name.substr(0, 2) == "--") {
    i = 2;
  } else {
    if (i < name.size() && name[i] == '-') ++i;
    if (i >= name.size()) return false;
    const auto c = static_cast<unsigned char>(name[i]);
    // Bytes from 0x80 up belong to non-ASCII characters, which identifiers may hold, and a
    // backslash begins an escape. A digit cannot lead: "2x" and "-2x" fail here, "x2" passes.
    if (!IsAsciiLetter(name[i]) && name[i] != '_' && c < 0x80 && name[i] != '\\') return false;
  }
  for (; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!IsAsciiLetter(name[i]) && !IsAsciiDigit(name[i]) && name[i] != '-' && name[i] != '_' &&
        c < 0x80 && name[i] != '\\') {
      return false;
    }
  }
  return !name.empty();
}

// One declaration, "name: value [!important]"; false when it is none. "!important" counts only
// at the end and outside blocks.
bool ReadDeclaration(std::string_view text, TCssDeclaration& out) {
  // Only the first colon outside brackets and strings splits name from value; later ones stay in
  // the value. Empty text, as between two semicolons, has no colon and ends here.
  const size_t colon = FindEnd(text, 0, ":");
  if (colon >= text.size()) return false;
  out.Property = AsciiLowered(WithoutComments(text.substr(0, colon)));
  if (!IsIdentifier(out.Property)) return false;
  std::string value = WithoutComments(text.substr(colon + 1));
  out.Important = false;
  // The last '!' outside brackets and strings.
  size_t bang = std::string::npos;
  for (size_t at = 0; at < value.size();) {
    // Restarting after each hit is sound because FindEnd returns a stop only outside brackets, so
    // no open bracket is forgotten between calls.
    const size_t next = FindEnd(value, at, "!");
    if (next >= value.size()) break;
    bang = next;
    at = next + 1;
  }
  // For "red !important" bang is 4, the rest reads "important", and the value becomes "red". With
  // any other word after the '!', the value stays whole and is not important.
  if (bang != std::string::npos &&
      AsciiLowered(AsciiTrimmed(std::string_view(value).substr(bang + 1))) == "important") {
    out.Important = true;
    value = std::string(AsciiTrimmed(std::string_view(value).substr(0, bang)));
  }
  out.Value = std::move(value);
  return true;
}

// An instance reads one sheet once: Parse moves the result out and the counters are not reset. The
// text and the property list are only referred to and must outlive it; the window is copied.
class TSheetParser {
 public:
  TSheetParser(std::string_view css, const TWindow& window,
               const std::vector<std::string_view>& properties, size_t firstLine)
      : css_(css), window_(window), properties_(properties), line_(firstLine) {}

  TStyleSheet Parse() {
    Rules(0, css_.size(), kNoLayer, true);
    return std::move(sheet_);
  }

 private:
  // With a first line of 10 and two line breaks before the offset, the answer is 12. Asking for an
  // offset below counted_ would give std::count a reversed range, so callers must ask in text
  // order.
  size_t LineAt(size_t at) {
    // Offsets only grow while the sheet is read, so the lines are counted once.
    line_ += static_cast<size_t>(std::count(css_.begin() + static_cast<long>(counted_),
                                            css_.begin() + static_cast<long>(at), '\n'));
    counted_ = at;
    return line_;
  }

  size_t SkipSpace(size_t at, size_t end) {
    while (at < end) {
      if (IsAsciiWhitespace(css_[at])) {
        ++at;
      } else if (css_.substr(at, 2) == "/*") {
        const size_t close = css_.find("*/", at + 2);
        at = close == std::string_view::npos ? end : std::min(end, close + 2);
      } else if (css_.substr(at, 4) == "<!--") {
        // The HTML comment marks count as space between rules; what stands between them is still
        // read.
        at += 4;
      } else if (css_.substr(at, 3) == "-->") {
        at += 3;
      } else {
        break;
      }
    }
    return at;
  }

  // Layers are numbered by first mention: after "@layer a, b;" a has 0 and b has 1, and a later
  // "@layer b {...}" gets 1 again.
  int LayerOf(const std::string& name) {
    if (name.empty()) return nextLayer_++;  // an anonymous layer: one of its own
    const auto [it, added] = layers_.try_emplace(name, nextLayer_);
    if (added) ++nextLayer_;
    return it->second;
  }

  // Blocks nested deeper than this are passed over (their rules do not count), so that no
  // stylesheet can exhaust the stack.
  static constexpr int kMaxDepth = 32;
  // The depth limit alone would not bound the text, since a nested "& &" doubles its parent at
  // each level: under ".a" it takes 15 characters, one level deeper 41, then 93.
  static constexpr size_t kMaxNestedSelectorBytes = 16 * 1024;

  void Rules(size_t at, size_t end, int layer, bool topLevel, int depth = 0) {
    if (depth > kMaxDepth) return;
    while ((at = SkipSpace(at, end)) < end) {
      // Cut at the end of the enclosing block but not at its start, so offsets found in it are
      // also offsets into css_.
      const std::string_view rest = css_.substr(0, end);
      const size_t preludeEnd = FindEnd(rest, at, ";{");
      if (css_[at] == '@') {
        size_t nameEnd = at + 1;
        while (nameEnd < end && (IsAsciiLetter(css_[nameEnd]) || css_[nameEnd] == '-')) ++nameEnd;
        const std::string name = AsciiLowered(css_.substr(at + 1, nameEnd - at - 1));
        const std::string prelude = WithoutComments(css_.substr(nameEnd, preludeEnd - nameEnd));
        // An at-rule without a block ends at ';' or with the text, so an @import that the end cuts
        // off is still taken.
        if (preludeEnd >= end || css_[preludeEnd] == ';') {
          if (name == "import" && topLevel) Import(prelude, LineAt(at));
          if (name == "layer") {
            for (const std::string_view n : SplitAtTopLevelCommas(prelude)) {
              // Called only for its effect: naming layers in a statement fixes their order before
              // their blocks appear.
              LayerOf(std::string(AsciiTrimmed(n)));
            }
          }
          at = preludeEnd + 1;
          continue;
        }
        const size_t blockEnd = FindEnd(rest, preludeEnd + 1, "}");
        if (name == "media") {
          // A block whose query fails is skipped whole, so layers named only inside it get no
          // number.
          if (MediaQueryListMatches(prelude, window_))
            Rules(preludeEnd + 1, blockEnd, layer, false, depth + 1);
        } else if (name == "supports" || name == "container" || name == "scope" ||
                   name == "document" || name == "-moz-document") {
          // The conditions of these groups are not evaluated; their rules are read as if they
          // applied. At-rules not named in this chain, such as @keyframes, are passed over with
          // their blocks.
          Rules(preludeEnd + 1, blockEnd, layer, false, depth + 1);
        } else if (name == "layer") {
          Rules(preludeEnd + 1, blockEnd, LayerOf(prelude), false, depth + 1);
        }
        at = blockEnd + 1;
        continue;
      }
      if (preludeEnd >= end || css_[preludeEnd] == ';') {
        at = preludeEnd + 1;  // a prelude without a block: nothing
        continue;
      }
      const size_t blockEnd = FindEnd(rest, preludeEnd + 1, "}");
      StyleRule(WithoutComments(css_.substr(at, preludeEnd - at)), at, preludeEnd + 1, blockEnd,
                layer, depth);
      at = blockEnd + 1;
    }
  }

  // A style rule and the rules nested in it (CSS Nesting): a nested selector's & stands for the
  // rule's own selectors, and one without & is a descendant of them.
  void StyleRule(const std::string& selectors, size_t at, size_t begin, size_t end, int layer,
                 int depth) {
    if (depth > kMaxDepth) return;
    TCssStyleRule rule;
    const std::string_view block = css_.substr(begin, end - begin);
    rule.Declarations = ParseDeclarations(block, properties_);
    // A rule without wanted declarations is left out, but its nested rules are still read below.
    // The line is asked for before going into them, as LineAt needs.
    if (!rule.Declarations.empty()) {
      rule.Selectors = selectors;
      rule.Line = LineAt(at);
      rule.Layer = layer;
      sheet_.Rules.push_back(std::move(rule));
    }
    for (size_t i = 0; i < block.size();) {
      const size_t stop = FindEnd(block, i, ";{");
      if (stop >= block.size()) break;
      // Plain declarations are stepped over here; ParseDeclarations has read them already and in
      // turn skips the nested blocks.
      if (block[stop] == ';') {
        i = stop + 1;
        continue;
      }
      const size_t close = FindEnd(block, stop + 1, "}");
      const std::string prelude = WithoutComments(block.substr(i, stop - i));
      // At-rules nested in a style rule are passed over with their blocks.
      if (!prelude.empty() && prelude[0] != '@') {
        std::string nested;
        for (const std::string_view piece : SplitAtTopLevelCommas(prelude)) {
          std::string one(AsciiTrimmed(piece));
          const std::string parent = ":is(" + selectors + ")";
          if (one.find('&') == std::string::npos) {
            // Under ".a, .b" a nested "p" becomes ":is(.a, .b) p" and "& img" becomes ":is(.a, .b)
            // img"; the :is() keeps the parent's list together as one compound.
            one = parent + " " + one;
          } else {
            // The search goes on behind the inserted text, since the parent may itself hold an &
            // and would otherwise be expanded without end. Stopping early at the limit leaves an &
            // in place, but such a selector is too long and is dropped below.
            for (size_t amp = one.find('&');
                 amp != std::string::npos && one.size() <= kMaxNestedSelectorBytes;
                 amp = one.find('&', amp + parent.size())) {
              one.replace(amp, 1, parent);
            }
          }
          nested += (nested.empty() ? "" : ", ") + one;
          if (nested.size() > kMaxNestedSelectorBytes) break;
        }
        // Each & repeats the selectors around it: past the limit the nested rule is dropped,
        // so that no stylesheet grows them without bound.
        if (nested.size() <= kMaxNestedSelectorBytes) {
          // Offsets within the block are shifted by begin, as StyleRule expects offsets into css_.
          StyleRule(nested, begin + i, begin + stop + 1, begin + close, layer, depth + 1);
        }
      }
      i = close + 1;
    }
  }

  // @import url(...) | "..." [layer...] [supports(...)] [media list]
  void Import(std::string_view prelude, size_t line) {
    TCssImport import;
    import.Line = line;
    size_t at = 0;
    if (EqualsIgnoringAsciiCase(prelude.substr(0, 4), "url(")) {
      const size_t close = FindEnd(prelude, 4, ")");
      std::string_view inner = AsciiTrimmed(prelude.substr(4, close - 4));
      if (!inner.empty() && (inner.front() == '"' || inner.front() == '\'')) {
        inner = inner.substr(1, inner.size() >= 2 ? inner.size() - 2 : 0);
      }
      import.Url = std::string(inner);
      at = close + 1;
    } else if (!prelude.empty() && (prelude[0] == '"' || prelude[0] == '\'')) {
      const size_t close = prelude.find(prelude[0], 1);
      if (close == std::string_view::npos) return;
      import.Url = std::string(prelude.substr(1, close - 1));
      at = close + 1;
    } else {
      return;
    }
    // A missing ')' puts the offset one past the end, where substr would throw; hence the cap.
    std::string_view media = AsciiTrimmed(prelude.substr(std::min(at, prelude.size())));
    // layer, layer(...) and supports(...) come before the media list.
    for (const std::string_view word : {"layer", "supports"}) {
      // Each part is optional, but they are looked for in this order. From "layer(base)
      // supports(display: grid) screen" the first round cuts 11 characters, the second the
      // supports part, and "screen" remains.
      if (!EqualsIgnoringAsciiCase(media.substr(0, word.size()), word)) continue;
      size_t after = word.size();
      if (media.substr(after, 1) == "(") after = FindEnd(media, after + 1, ")") + 1;
      media = AsciiTrimmed(media.substr(std::min(after, media.size())));
    }
    import.Media = std::string(media);
    sheet_.Imports.push_back(std::move(import));
  }

  std::string_view css_;
  const TWindow window_;
  const std::vector<std::string_view>& properties_;
  // The line number at offset counted_; LineAt moves the two together.
  size_t line_;
  size_t counted_ = 0;
  std::map<std::string, int> layers_;
  int nextLayer_ = 0;
  TStyleSheet sheet_;
};

}  // namespace

std::vector<TCssDeclaration> ParseDeclarations(std::string_view block,
                                               const std::vector<std::string_view>& properties) {
  std::vector<TCssDeclaration> declarations;
  size_t at = 0;
  while (at < block.size()) {
    const size_t end = FindEnd(block, at, ";{");
    // Without this a nested rule such as "a:hover {...}" would be read as a declaration, its
    // selector holding a colon.
    if (end < block.size() && block[end] == '{') {
      // A nested rule (CSS nesting): its own selectors, which are not read here.
      at = FindEnd(block, end + 1, "}") + 1;
      continue;
    }
    TCssDeclaration declaration;
    if (ReadDeclaration(block.substr(at, end - at), declaration) &&
        Wanted(declaration.Property, properties)) {
      declarations.push_back(std::move(declaration));
    }
    // The last declaration needs no semicolon: its end is then the block's size, and the step past
    // it ends the loop. Repeated properties are all kept, in source order.
    at = end + 1;
  }
  return declarations;
}

TStyleSheet ParseStyleSheet(std::string_view css, const TWindow& window,
                            const std::vector<std::string_view>& properties, size_t firstLine) {
  return TSheetParser(css, window, properties, firstLine).Parse();
}

}  // namespace qv::pages
