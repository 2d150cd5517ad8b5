#pragma once

// What is right about one page's picture elements, what is found, and the edits that fix it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pages/html_scan.h"
#include "pages/picture_ref.h"
#include "web/browser_size.h"

namespace qv::pages {

enum class TFindingKind {
  MissingSize,     // both attributes missing: the picture's size is added
  MissingWidth,    // added from the height by the picture's ratio
  MissingHeight,   // added from the width by the picture's ratio
  Distorted,       // both present, another ratio: the height is set by the ratio
  NotPixels,       // a percentage, "auto", empty or another value: never changed
  NotValidHtml,    // " 200 ", "48px": the browser's number, counted so, but no valid HTML
  PictureMissing,  // the file is not there or cannot be read
  NotShown,        // the browser shows nothing for the picture (unsupported, damaged)
  NotWhole,        // --decode: not every pixel decodes (the browser shows what does)
  WouldStretch,    // the CSS sets one side and leaves the other to the attribute
  StylesNotRead,   // a stylesheet of the page could not be read (remote, missing)
  // Notes, not findings: said in JSON (and counted a page in text), never change the exit code.
  NotMeasured,  // a remote picture (--map names a site's own URLs), or an element of no picture
  SizedByCss,   // --strict: its style attribute sizes it, its attributes do not
};

// Whether the kind is a note rather than a finding.
inline bool IsNote(TFindingKind kind) {
  return kind == TFindingKind::NotMeasured;
}

const char* FindingKindName(TFindingKind kind);  // "missing-size", ...: the rule's stable id
// What the rule checks, in a sentence (SARIF's rule descriptions, the man page).
const char* FindingKindDescription(TFindingKind kind);
// Every kind, in the order of the enumeration.
std::vector<TFindingKind> AllFindingKinds();

struct TFinding {
  TFindingKind Kind = TFindingKind::MissingSize;
  unsigned Line = 0, Column = 0;
  std::string Element;  // "img", "input", "source"
  std::string Url;
  std::string Message;  // "missing width and height: img/logo.png is 120 x 80"
  bool Fixable = false;
  int Width = -1, Height = -1;  // the size a fix writes, -1 where nothing is written
  size_t Index = 0;             // the picture element's index in the page, in page order
  // For the report: the picture (its file, or its data: URL; empty when remote), the size the
  // browser shows (-1 when unknown), and the attributes as written ("" when missing).
  std::string Picture;
  int ShownWidth = -1, ShownHeight = -1;
  std::string WrittenWidth, WrittenHeight;
};

struct TEdit {
  size_t At = 0;       // byte offset into the page
  size_t Removed = 0;  // bytes replaced from At
  std::string Text;
  size_t Element = 0;  // the element it sizes (TFinding::Index)
  size_t NameEnd = 0;  // the end of that element's tag name
};

struct TPageResult {
  std::vector<TFinding> Findings;
  std::vector<TEdit> Edits;  // sorted by At, not overlapping
  size_t Elements = 0;       // picture elements that name a picture
  size_t Right = 0;
  size_t Remote = 0;  // not measured
  // Not fixed because the CSS sets the width (height: auto frees them), or the height.
  size_t StretchedByWidth = 0, StretchedByHeight = 0;
  size_t Ignored = 0;        // elements after <!-- quorvel-pages-ignore -->
  bool PageIgnored = false;  // <!-- quorvel-pages-ignore-file --> in the page
  TPageFailure Problem;      // the page could not be checked (UTF-16, too large)
};

// The size the browser shows for a picture: files through a cache shared by all pages.
using TMeasure = std::function<web::TBrowserSize(const TPictureRef&)>;

// withEdits: also the edits that fix the page (a check needs only the findings).
TPageResult CheckPage(std::span<const uint8_t> page, const TPageContext& context,
                      const TMeasure& measure, bool withEdits = true);

// The page with the edits made.
std::string ApplyEdits(std::span<const uint8_t> page, const std::vector<TEdit>& edits);

// HTML's valid non-negative integer: ASCII digits only (at most 9 of them here).
std::optional<int> PlainPixels(std::string_view value);

// The pixels a browser reads from a width or height (" 200 " and "48px" are 200 and 48); nothing
// for a percentage or a value without leading digits.
std::optional<int> DimensionPixels(std::string_view value);

}  // namespace qv::pages
