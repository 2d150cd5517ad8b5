#pragma once

// The picture elements of a page, found as a browser's HTML parser finds them (our tokenizer,
// html_tokenizer.h, and the part of tree construction that decides which start tags become
// elements): comments, script, style, textarea, title, CDATA and attribute values hold no
// elements; <template> contents and <noscript> contents (as a browser without scripting reads
// them) do. Every position is the page's own byte offset, whatever its bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pages/css_selector.h"
#include "pages/html_tokenizer.h"
#include "pages/page_problem.h"

namespace qv::pages {

struct TAttribute {
  std::string Name;       // lower case
  std::string Value;      // as the browser reads it: references and the page's encoding decoded
  size_t NameBegin = 0;   // byte offsets into the page
  size_t ValueBegin = 0;  // of the value inside its quotes (ValueBegin == ValueEnd: empty)
  size_t ValueEnd = 0;
  size_t End = 0;  // after the value's closing quote, or after the name without a value
  char Quote = 0;  // '"', '\'' or 0 (unquoted or no value)
  bool HasValue = false;
};

enum class TElementKind { Img, InputImage, PictureSource };

struct TPictureElement {
  TElementKind Kind = TElementKind::Img;
  size_t TagBegin = 0;  // offset of '<'
  size_t TagEnd = 0;    // offset after '>'
  unsigned Line = 0;    // of the '<', 1-based
  unsigned Column = 0;  // of the '<', 1-based, in characters
  // Where new attributes go: after the tag's last attribute (or its name).
  size_t InsertAt = 0;
  // New attributes go in front of the attribute at InsertAt ("name=" right before '>').
  bool InsertBeforeName = false;
  // New attributes end with a space: something other than white space or '>' follows them.
  bool InsertSpaceAfter = false;
  bool UpperCase = false;  // the tag writes its attribute names in upper case
  char Quote = '"';        // the quote the tag's attributes use (0: unquoted)
  // The first occurrence of each attribute the checker reads; repeats do not count, as in
  // browsers.
  std::optional<TAttribute> Src, Srcset, Sizes, Type, Width, Height, Style;
  // Right after a <!-- quorvel-pages-ignore --> comment (white space between them aside).
  bool Ignored = false;
};

// A stylesheet the page names, in page order: a <style> element's text or a <link
// rel=stylesheet>'s href.
struct TPageStyleSheet {
  bool Linked = false;
  std::string Text;   // the <style> element's text, or the link's href
  std::string Media;  // its media attribute
  unsigned Line = 0;  // where the text begins, or of the <link>
};

// The page's elements as the browser's tree has them (an html root at 0 and its body at 1, also
// where the page leaves them out), its stylesheets, and the tree node of each picture element
// in the order ScanPage visits them.
struct TPageStructure {
  TDomTree Tree;
  std::vector<TPageStyleSheet> StyleSheets;
  std::vector<int> PictureNodes;
  std::optional<std::string> BaseHref;  // as FindBaseHref gives it, from the same reading
};

// Whether the page may have styles at all (it mentions "style"): pages without spare the
// structure's reading.
bool MayHaveStyles(std::span<const uint8_t> page);
TPageStructure ReadPageStructure(std::span<const uint8_t> page,
                                 const TAttributeDecoder* decoder = nullptr);

// Called for each picture element, in page order; the element lives only for the call.
using TElementVisitor = std::function<void(const TPictureElement&)>;

// The most bytes of a page that are scanned (a larger page is reported, not checked).
inline constexpr size_t kMaxPageBytes = size_t{16} << 20;

// Why the page is not scanned (UTF-16, over the size limit); None when it is.
TPageFailure CheckablePage(std::span<const uint8_t> page);

// Visits every picture element of the page; answers why the page is not scanned (None when it
// is).
// decoder, when given, decodes attribute values (page_encoding.h).
TPageFailure ScanPage(std::span<const uint8_t> page, const TElementVisitor& visit,
                      const TAttributeDecoder* decoder = nullptr);

// The first <base href> of the page: browsers resolve every URL against it, wherever it stands.
std::optional<std::string> FindBaseHref(std::span<const uint8_t> page,
                                        const TAttributeDecoder* decoder = nullptr);

// The tokens of the page as the tree builder sees them (tags with their attributes, text,
// comments), but for the width and height of img, input and source: two pages with the same
// outline differ at most in those. For the checks that a fix harms nothing else.
std::string PageOutline(std::span<const uint8_t> page);

}  // namespace qv::pages
