/*
 * Checks the width and height of each picture element on a page and, on request, prepares the
 * edits that mend them. Whole-page reasons to stop come first, then the tree and CSS where the
 * page needs them, because the scan's callback weighs elements against both. The callback is a
 * chain of cases that ends at the first one settling the element, so their order decides what is
 * reported. Findings, counters and edits gather in one result. Edits hold byte offsets into the
 * unchanged page and are sorted at the end, as the separate applying step needs them in page
 * order.
 */
#include "pages/page_check.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

#include "pages/glob.h"
#include "pages/layout_rules.h"
#include "pages/missing_picture.h"
#include "pages/page_encoding.h"
#include "pages/page_styles.h"
#include "pages/source_size.h"
#include "platform/ascii.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

const char* ElementName(TElementKind kind) {
  switch (kind) {
    case TElementKind::Img:
      return "img";
    case TElementKind::InputImage:
      return "input";
    case TElementKind::PictureSource:
      return "source";
  }
  return "img";
}

// Follows the tag's own style: with a double quote and lower case, width 300 gives ' width="300"';
// a Quote of 0 gives ' width=300'. The leading space is part of the contract, as Insertion may cut
// it off.
std::string Attribute(const TPictureElement& element, const char* lower, const char* upper,
                      int value) {
  std::string text = " ";
  text += element.UpperCase ? upper : lower;
  text += '=';
  if (element.Quote != 0) text += element.Quote;
  text += std::to_string(value);
  if (element.Quote != 0) text += element.Quote;
  return text;
}

// The edit that adds attributes (each written with a leading space) where the tag takes them.
TEdit Insertion(const TPictureElement& element, std::string text) {
  // Before an attribute name the space belongs behind the new text: " width=300" becomes
  // "width=300 ". The text must therefore begin with its space.
  if (element.InsertBeforeName) text = text.substr(1) + " ";
  if (element.InsertSpaceAfter) text += " ";
  return {element.InsertAt, 0, std::move(text)};
}

// Rounds to the nearest whole pixel: 200 * 75 / 300 gives 50. The denominator must not be 0, so
// CheckPage sets pictures with a zero side apart before it calls this.
int Scaled(double value, double numerator, double denominator) {
  return static_cast<int>(std::lround(value * numerator / denominator));
}

// Whether the author's display size keeps the picture's ratio to within rounding, in either
// direction (a height from the width, or a width from the height).
bool KeepsRatio(int width, int height, int pictureWidth, int pictureHeight) {
  // One direction is not enough, because rounding the short side shifts the long one by more than
  // a pixel. A picture of 100 x 1000 shown at 33 x 333 gives 330 from the width, 3 off, but 33.3
  // from the height, which is within 1.
  const double fromWidth = double(width) * pictureHeight / pictureWidth;
  const double fromHeight = double(height) * pictureWidth / pictureHeight;
  return std::abs(fromWidth - height) < 1 || std::abs(fromHeight - width) < 1;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// "4:1" for 300 x 75.
std::string RatioText(int width, int height) {
  const int g = std::gcd(width, height);
  // The divisor is 0 when both sides are 0. With one side 0 the division still works: 0 x 75 gives
  // "0:1".
  return g == 0 ? "0:0" : std::to_string(width / g) + ":" + std::to_string(height / g);
}

// Whether the page holds a <!-- quorvel-pages-ignore-file --> comment.
bool IgnoresItself(std::span<const uint8_t> page) {
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  constexpr std::string_view kMark = "quorvel-pages-ignore-file";
  // The mark may also stand in ordinary text or in a longer comment, so the search goes on until
  // one stands alone between the comment's delimiters, white space aside.
  for (size_t at = text.find(kMark); at != std::string_view::npos; at = text.find(kMark, at + 1)) {
    size_t before = at, after = at + kMark.size();
    while (before > 0 && IsAsciiWhitespace(text[before - 1])) --before;
    while (after < text.size() && IsAsciiWhitespace(text[after])) ++after;
    // The length test comes first, as before - 4 would wrap around near the start of the page.
    if (before >= 4 && text.substr(before - 4, 4) == "<!--" && text.substr(after, 3) == "-->") {
      return true;
    }
  }
  return false;
}

// Whether an element's own style attribute sizes it: both width and height, or one of them and
// aspect-ratio, set to other than auto (the way Lighthouse counts a picture as sized).
bool SizedByItsStyle(const TPictureElement& element) {
  if (!element.Style) return false;
  bool width = false, height = false, ratio = false;
  for (const TCssDeclaration& d :
       ParseDeclarations(element.Style->Value, {"width", "height", "aspect-ratio"})) {
    // A later declaration of the same property replaces what an earlier one set, so a width
    // followed by "width: auto" counts as not set.
    const bool set = AsciiLowered(d.Value) != "auto" && !d.Value.empty();
    (d.Property == "width" ? width : d.Property == "height" ? height : ratio) = set;
  }
  // One side alone does not reserve a box: "width: 100%" needs a height or an aspect-ratio beside
  // it.
  return (width && height) || ((width || height) && ratio);
}

// Whether a page needs its tree: for its CSS, or for the img of a <picture>'s sources.
bool NeedsStructure(std::span<const uint8_t> page) {
  if (MayHaveStyles(page)) return true;
  const std::string_view text(reinterpret_cast<const char*>(page.data()), page.size());
  // A plain search of the bytes, so that a page without styles or <picture> is spared the tree. It
  // may match too much, such as a tag in a comment or a longer name; that costs an unneeded tree
  // and changes no rule.
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (EqualsIgnoringAsciiCase(text.substr(at + 1, 7), "picture")) return true;
  }
  return false;
}

// The img that follows a <source> in its <picture>; -1 when none.
int PictureImgOf(const TDomTree& tree, int source) {
  // Walks the siblings after the source, not the ones before it or their children. The index must
  // be a valid node, as the caller checks.
  for (int at = tree[static_cast<size_t>(source)].Next; at >= 0;
       at = tree[static_cast<size_t>(at)].Next) {
    if (tree[static_cast<size_t>(at)].Name == "img") return at;
  }
  return -1;
}

// Nothing stands for both a missing attribute and one that is no pixel number; callers here treat
// the two alike.
std::optional<int> AttributePixels(const TDomNode& node, std::string_view name) {
  const std::string* value = node.Attribute(name);
  return value ? DimensionPixels(*value) : std::nullopt;
}

}  // namespace

// Without a default case, a compiler that checks switches over enums can name a kind that was left
// out; the last return serves values outside the enum.
const char* FindingKindName(TFindingKind kind) {
  switch (kind) {
    case TFindingKind::MissingSize:
      return "missing-size";
    case TFindingKind::MissingWidth:
      return "missing-width";
    case TFindingKind::MissingHeight:
      return "missing-height";
    case TFindingKind::Distorted:
      return "distorted";
    case TFindingKind::NotPixels:
      return "not-pixels";
    case TFindingKind::NotValidHtml:
      return "not-valid-html";
    case TFindingKind::PictureMissing:
      return "picture-missing";
    case TFindingKind::NotShown:
      return "not-shown";
    case TFindingKind::NotWhole:
      return "not-whole";
    case TFindingKind::WouldStretch:
      return "would-stretch";
    case TFindingKind::StylesNotRead:
      return "styles-not-read";
    case TFindingKind::NotMeasured:
      return "not-measured";
    case TFindingKind::SizedByCss:
      return "sized-by-css";
  }
  return "unknown";
}

const char* FindingKindDescription(TFindingKind kind) {
  switch (kind) {
    case TFindingKind::MissingSize:
      return "A picture without width and height: the page moves when it loads.";
    case TFindingKind::MissingWidth:
      return "A picture with a height but no width.";
    case TFindingKind::MissingHeight:
      return "A picture with a width but no height.";
    case TFindingKind::Distorted:
      return "Width and height of another ratio than the picture's.";
    case TFindingKind::NotPixels:
      return "A width or height that is no number of pixels (a percentage, auto, empty).";
    case TFindingKind::NotValidHtml:
      return "A width or height the browser reads as a number, but no valid HTML (\" 200 \", "
             "\"48px\").";
    case TFindingKind::PictureMissing:
      return "The picture is not there, or cannot be read.";
    case TFindingKind::NotShown:
      return "The browser shows nothing for the picture.";
    case TFindingKind::NotWhole:
      return "Not every pixel of the picture decodes.";
    case TFindingKind::WouldStretch:
      return "The CSS sets one side of the picture and leaves the other to an attribute: sizes "
             "would stretch it.";
    case TFindingKind::StylesNotRead:
      return "A stylesheet of the page could not be read.";
    case TFindingKind::NotMeasured:
      return "A picture that is not measured: remote, or no picture named.";
    case TFindingKind::SizedByCss:
      return "A picture that only its style attribute sizes.";
  }
  return "";
}

std::vector<TFindingKind> AllFindingKinds() {
  std::vector<TFindingKind> kinds;
  // Counts on the enumerators running from 0 without gaps and on SizedByCss being the last. A kind
  // added behind it would be missing from this list.
  for (int k = 0; k <= static_cast<int>(TFindingKind::SizedByCss); ++k) {
    kinds.push_back(static_cast<TFindingKind>(k));
  }
  return kinds;
}

// 2.3.4.4 Rules for parsing dimension values, as Chromium 156 applies them to width and height
// (probe): white space skipped, then digits (no sign), an optional fraction, anything after them
// ignored but a '%'. The fraction counts for layout; the rules here take the pixels it rounds to.
std::optional<int> DimensionPixels(std::string_view value) {
  size_t at = 0;
  while (at < value.size() && IsAsciiWhitespace(value[at])) ++at;
  const size_t digits = at;
  double number = 0;
  while (at < value.size() && IsAsciiDigit(value[at])) {
    // The cap keeps a very long run of digits finite and within reach of the later conversion to
    // int.
    number = std::min(number * 10 + (value[at] - '0'), 1e9);
    ++at;
  }
  // At least one digit must come before a point or a unit, so "auto", "-5" and ".5" are no
  // numbers.
  if (at == digits) return std::nullopt;
  if (at < value.size() && value[at] == '.') {
    double scale = 0.1;
    // Each digit weighs a tenth of the one before: "12.6" adds 6 * 0.1 to 12 and rounds to 13.
    for (++at; at < value.size() && IsAsciiDigit(value[at]); ++at, scale /= 10) {
      number += (value[at] - '0') * scale;
    }
  }
  // Looks at the one character where the number ended: "50%" gives nothing, while "48px" gives 48.
  if (at < value.size() && value[at] == '%') return std::nullopt;
  return static_cast<int>(std::min(std::lround(number), 999999999L));
}

// The strict counterpart of DimensionPixels. A value that passes there and fails here is still
// used as a number, but is reported as not valid HTML.
std::optional<int> PlainPixels(std::string_view value) {
  const std::optional<uint32_t> n = AsciiDecimal(value, 9);
  return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
}

TPageResult CheckPage(std::span<const uint8_t> page, const TPageContext& context,
                      const TMeasure& measure, bool withEdits) {
  TPageResult result;
  // The assignment is intended: the problem is stored in the result, and ends the check before
  // anything of the page is read.
  if ((result.Problem = CheckablePage(page))) return result;
  if (IgnoresItself(page)) {
    result.PageIgnored = true;
    return result;
  }
  // A copy, since the base URL comes from the page and the caller's context stays as it is. It
  // must be filled in before the scan, which resolves picture URLs with it.
  TPageContext withBase = context;
  // The ignore globs match absolute paths: the current folder asked once a page, where they are.
  const std::string currentFolder =
      context.IgnorePictures.empty() ? std::string() : sys::CurrentFolder();
  // Attribute values in UTF-8, as the browser reads them: a URL's characters are requested so.
  const TPageDecoder decoder(DetectPageEncoding(page));
  // The tree and the CSS, where the page has styles or pictures with sources to weigh them; that
  // reading finds the <base href> too, which a page without them is searched for alone.
  std::optional<TPageStructure> structure;
  // Set together with the structure or not at all, so a test of one tells about the other.
  std::optional<TPageStyles> styles;
  if (NeedsStructure(page)) {
    structure = ReadPageStructure(page, &decoder);
    withBase.BaseHref = structure->BaseHref;
    // Comes after the base is set, because the styles get withBase too.
    styles.emplace(*structure, withBase, context.PagePath);
    for (const auto& [sheet, line] : styles->NotRead()) {
      TFinding f;
      f.Kind = TFindingKind::StylesNotRead;
      f.Line = line;
      f.Column = 1;
      f.Element = "link";
      f.Url = sheet;
      f.Message = "stylesheet not read: " + sheet + "; the rules here do not weigh it";
      result.Findings.push_back(std::move(f));
    }
  } else {
    withBase.BaseHref = FindBaseHref(page, &decoder);
  }
  // Pairs the scan with the tree: the nth element scanned belongs to the nth entry of
  // PictureNodes. Both must therefore list the same elements in the same order.
  size_t visited = 0;
  result.Problem = ScanPage(
      page,
      [&](const TPictureElement& element) {
        const int node = structure && visited < structure->PictureNodes.size()
                             ? structure->PictureNodes[visited]
                             : -1;
        // Counted before the first return, or a skipped element would shift the pairing for all
        // that follow. From here on this element's index is visited - 1.
        ++visited;
        // A <source> of a type the browser does not show is skipped, as the browser skips it.
        if (element.Kind == TElementKind::PictureSource && element.Type &&
            !web::BrowserShowsType(element.Type->Value)) {
          return;
        }
        if (element.Ignored) {
          ++result.Ignored;
          return;
        }
        const TPictureRef ref = ResolvePicture(element, withBase);
        const auto note = [&](std::string url, std::string message) {
          TFinding n;
          n.Kind = TFindingKind::NotMeasured;
          n.Line = element.Line;
          n.Column = element.Column;
          n.Element = ElementName(element.Kind);
          n.Url = std::move(url);
          n.Message = std::move(message);
          n.Index = visited - 1;
          result.Findings.push_back(std::move(n));
        };
        // Returns before the count of elements, so an element naming no picture has a finding but
        // is not among the elements counted.
        if (ref.Kind == TPictureRef::TKind::None) {
          note("", "not measured: the element names no picture");
          return;
        }
        if (ref.Kind == TPictureRef::TKind::File && !context.IgnorePictures.empty()) {
          // Globs are compared with absolute paths in forward slashes, so one pattern fits however
          // the page wrote its relative path.
          const std::string absolute = WithForwardSlashes(AbsolutePath(ref.Path, currentFolder));
          if (std::any_of(context.IgnorePictures.begin(), context.IgnorePictures.end(),
                          [&](const std::string& glob) { return GlobMatches(glob, absolute); })) {
            ++result.Ignored;
            return;
          }
        }
        // Ignored elements have returned by now. A remote picture is counted here even when it is
        // not measured.
        ++result.Elements;
        if (ref.Kind == TPictureRef::TKind::Remote && !context.Remote) {
          ++result.Remote;
          note(ref.Url, "not measured: " + ref.Url +
                            " is remote (--map PREFIX=DIR measures a site's own URLs)");
          return;
        }
        // One finding serves the whole element. Fields are filled in as they become known, and
        // each report adds a copy, so a field has to be set before the report that should show it.
        TFinding finding;
        finding.Line = element.Line;
        finding.Column = element.Column;
        finding.Element = ElementName(element.Kind);
        finding.Url = ref.Url;
        finding.Index = visited - 1;
        finding.Picture = ref.Kind == TPictureRef::TKind::File   ? ref.Path
                          : ref.Kind == TPictureRef::TKind::Data ? ref.Url
                                                                 : "";
        if (element.Width) finding.WrittenWidth = element.Width->Value;
        if (element.Height) finding.WrittenHeight = element.Height->Value;
        const auto addEdit = [&](TEdit edit) {
          edit.Element = visited - 1;
          edit.NameEnd = element.TagBegin + 1;
          // Finds the end of the tag's name: for "<img src=a>" beginning at byte 10, NameEnd moves
          // from 11 to 14. The bound comes first, so no byte past the tag is read.
          while (edit.NameEnd < element.TagEnd &&
                 !IsAsciiWhitespace(static_cast<char>(page[edit.NameEnd])) &&
                 page[edit.NameEnd] != '/' && page[edit.NameEnd] != '>') {
            ++edit.NameEnd;
          }
          result.Edits.push_back(std::move(edit));
        };
        const auto report = [&](TFindingKind kind, std::string message) {
          finding.Kind = kind;
          finding.Message = std::move(message);
          // Copied and not moved, as the same element may be reported again.
          result.Findings.push_back(finding);
        };
        // A data: URL carries the picture itself and would swamp the message.
        const std::string shownUrl =
            ref.Kind == TPictureRef::TKind::Data ? "the data: URL" : ref.Url;
        const web::TBrowserSize size = measure(ref);
        if (!size.Shown()) {
          // Unreadable splits by origin: a failed fetch tells its reason, and other pictures get
          // the hint about where to look. What can be read but not shown is a finding of another
          // kind.
          if (size.Status() == web::TStatus::Unreadable && ref.Kind == TPictureRef::TKind::Remote) {
            report(TFindingKind::PictureMissing,
                   "cannot fetch " + shownUrl + ": " + size.Refusal.Text);
          } else if (size.Status() == web::TStatus::Unreadable) {
            report(TFindingKind::PictureMissing,
                   "picture not found: " + shownUrl + MissingPictureHint(ref, withBase));
          } else {
            report(TFindingKind::NotShown, "the browser shows nothing for " + shownUrl + ": " +
                                               std::string(web::FormatName(size.Format)) + ", " +
                                               size.Refusal.Text);
          }
          return;
        }
        // Does not return: the picture still has its sides, so its attributes are judged as well
        // and the element may get further findings.
        if (size.Decoded && size.Decode) {
          report(TFindingKind::NotWhole, "not every pixel of " + shownUrl + " decodes: " +
                                             size.Decode.Text + " (the browser shows what does)");
        }
        // Comparisons and edits use the sides at the reference's density. The ratio texts below
        // take size.Width and size.Height, which are not adjusted.
        const int pictureWidth = SideAtDensity(size.Width, ref.Density);
        const int pictureHeight = SideAtDensity(size.Height, ref.Density);
        const std::string picture = shownUrl + " is " + SizeText(pictureWidth, pictureHeight);
        finding.ShownWidth = pictureWidth;
        finding.ShownHeight = pictureHeight;
        // Each attribute: missing, a number of pixels as the browser reads it, or anything else.
        const auto pixels = [](const std::optional<TAttribute>& a) {
          // An attribute without a value counts as present but no number, so it is reported and
          // not taken for missing.
          return a && a->HasValue ? DimensionPixels(a->Value) : std::nullopt;
        };
        const std::optional<int> width = pixels(element.Width), height = pixels(element.Height);
        for (const auto& [attribute, value, name] :
             {std::tuple{&element.Width, width, "width"},
              std::tuple{&element.Height, height, "height"}}) {
          if (!*attribute) continue;
          if (!value) {
            report(TFindingKind::NotPixels, std::string(name) + " is not a pixel number: \"" +
                                                (*attribute)->Value + "\" (" + picture + ")");
          } else if (!PlainPixels((*attribute)->Value)) {
            // " 200 " and "48px" are 200 and 48 to a browser: they count so, and are said.
            report(TFindingKind::NotValidHtml,
                   std::string(name) + " \"" + (*attribute)->Value +
                       "\" is not valid HTML; the browser reads it as " + std::to_string(*value) +
                       " (" + picture + ")");
          }
        }
        // Stands after the loop so that both attributes get their findings. Past this point a
        // present attribute has a number, which is why *width and *height are read below after
        // testing the attribute alone.
        if ((element.Width && !width) || (element.Height && !height)) return;
        // Without area there is no ratio to scale by; the cases below use this flag to avoid
        // dividing by 0.
        const bool zero = pictureWidth == 0 || pictureHeight == 0;
        // The img whose box the element decides: a <source>'s attributes size its <picture>'s
        // img when chosen.
        const int box = node >= 0 && element.Kind == TElementKind::PictureSource
                            ? PictureImgOf(structure->Tree, node)
                            : node;
        if (size.RatioOnly && !element.Width && !element.Height) {
          // An SVG with only a ratio fills the width it is given: sizes would fix it at the
          // default object's. Fixed only where the CSS gives it a width of its own.
          const std::optional<double> cssWidth =
              styles && box >= 0 ? CssPixelWidth(*styles, box) : std::nullopt;
          // Neither case has a basis for numbers: no width from the CSS, or a side of 0. The
          // finding stays without Fixable and without an edit.
          if (!cssWidth || zero) {
            report(TFindingKind::MissingSize,
                   "missing width and height: " + shownUrl +
                       " has no size of its own, only a ratio of " +
                       RatioText(size.Width, size.Height) +
                       "; the layout gives it its size, so it is not fixed");
            return;
          }
          finding.Fixable = true;
          finding.Width = static_cast<int>(std::lround(*cssWidth));
          // With a CSS width of 400 and a ratio from 300 x 75, the height is 400 * 75 / 300 = 100.
          finding.Height = Scaled(*cssWidth, size.Height, size.Width);
          report(TFindingKind::MissingSize, "missing width and height: " + shownUrl +
                                                " has only a ratio of " +
                                                RatioText(size.Width, size.Height) +
                                                "; its CSS width " + std::to_string(finding.Width) +
                                                " gives height " + std::to_string(finding.Height));
          // The finding is the same whether edits are wanted or not; withEdits decides just
          // whether the text change is recorded.
          if (withEdits)
            addEdit(Insertion(element, Attribute(element, "width", "WIDTH", finding.Width) +
                                           Attribute(element, "height", "HEIGHT", finding.Height)));
          return;
        }
        // Ends the check before ratios are compared, so an element sized by its style is not
        // reported as distorted, even if its attributes have another ratio.
        if (SizedByItsStyle(element)) {
          // Its own CSS reserves its box, attributes or not.
          if (context.Strict) {
            report(TFindingKind::SizedByCss,
                   "sized by CSS only (its style attribute), not by width and height: " + picture);
          } else {
            ++result.Right;
          }
          return;
        }
        // Both attributes are tested before their numbers are read, as either may still be missing
        // here.
        const bool sized = element.Width && element.Height &&
                           KeepsRatio(*width, *height, pictureWidth, pictureHeight);
        // A pair at the right ratio needs no change and skips this test. For the rest it comes
        // ahead of the edits below, so none of them adds or changes a side that the CSS would
        // stretch.
        if (!sized && styles && box >= 0) {
          if (const std::optional<TStretch> stretch = StretchRisk(*styles, box)) {
            // Either attribute would stretch the picture; the CSS is the author's to mend.
            (stretch->WidthSet ? result.StretchedByWidth : result.StretchedByHeight) += 1;
            report(TFindingKind::WouldStretch, StretchMessage(*stretch) + " (" + picture + ")");
            return;
          }
        }
        if (element.Kind == TElementKind::PictureSource && !element.Width && !element.Height &&
            box >= 0) {
          // A source without sizes takes the img's: the img's width is the layout, and the
          // source's picture gets it at its own ratio (none needed at the img's ratio).
          const TDomNode& img = structure->Tree[static_cast<size_t>(box)];
          const std::optional<int> imgWidth = AttributePixels(img, "width");
          const std::optional<int> imgHeight = AttributePixels(img, "height");
          // If the img lacks one of its sizes, or has one that is no number, the source falls
          // through to the general cases below.
          if (imgWidth && imgHeight && !zero) {
            if (KeepsRatio(*imgWidth, *imgHeight, pictureWidth, pictureHeight)) {
              ++result.Right;
              return;
            }
            finding.Fixable = true;
            finding.Width = *imgWidth;
            // An img of 400 x 300 and a source's picture of 1600 x 400 give width 400 and height
            // 400 * 400 / 1600 = 100.
            finding.Height = Scaled(*imgWidth, pictureHeight, pictureWidth);
            report(TFindingKind::MissingSize,
                   "missing width and height: " + picture + "; its img is " +
                       SizeText(*imgWidth, *imgHeight) + ", so width " +
                       std::to_string(finding.Width) + " keeps the img's width at its ratio");
            if (withEdits)
              addEdit(
                  Insertion(element, Attribute(element, "width", "WIDTH", finding.Width) +
                                         Attribute(element, "height", "HEIGHT", finding.Height)));
            return;
          }
        }
        // Must come before the plain case of two missing sides, which would write the sizes of
        // this one window into the page.
        if (!element.Width && !element.Height && ref.WindowDecides) {
          // The size follows the window; the attributes would fix it at one window's. Said, with
          // the ratio, and left to the author.
          report(TFindingKind::MissingSize,
                 "missing width and height: the layout decides the size of " + shownUrl +
                     " (its sizes depends on the window; " + SizeText(pictureWidth, pictureHeight) +
                     " in a window " + std::to_string(static_cast<int>(TWindow{}.Width)) +
                     " pixels wide), so it is not fixed; its ratio is " +
                     RatioText(size.Width, size.Height));
        } else if (!element.Width && !element.Height) {
          // Set before the report, which copies the finding as it stands.
          finding.Fixable = true;
          finding.Width = pictureWidth;
          finding.Height = pictureHeight;
          report(TFindingKind::MissingSize, "missing width and height: " + picture);
          if (withEdits)
            addEdit(Insertion(element, Attribute(element, "width", "WIDTH", pictureWidth) +
                                           Attribute(element, "height", "HEIGHT", pictureHeight)));
        } else if (!element.Height || !element.Width) {
          // One side given: the other by the picture's ratio (none for a picture of no area).
          const bool heightMissing = !element.Height;
          // The side that is present passed the number test above, so its value can be read
          // without a further check.
          const int given = heightMissing ? *width : *height;
          // For a picture of 300 x 75, a given width of 200 adds height 50, and a given height of
          // 50 adds width 200.
          const int added = zero            ? 0
                            : heightMissing ? Scaled(given, pictureHeight, pictureWidth)
                                            : Scaled(given, pictureWidth, pictureHeight);
          const std::string givenName = heightMissing ? "width" : "height";
          const std::string addedName = heightMissing ? "height" : "width";
          finding.Fixable = !zero;
          // Fills in the derived side alone; the given one is already in the finding as written.
          if (!zero) (heightMissing ? finding.Height : finding.Width) = added;
          report(heightMissing ? TFindingKind::MissingHeight : TFindingKind::MissingWidth,
                 "missing " + addedName + ": " + picture +
                     (zero ? ""
                           : ", " + givenName + " " + std::to_string(given) + " gives " +
                                 addedName + " " + std::to_string(added)));
          if (!zero) {
            if (withEdits)
              addEdit(Insertion(element, heightMissing
                                             ? Attribute(element, "height", "HEIGHT", added)
                                             : Attribute(element, "width", "WIDTH", added)));
          }
        } else if (zero ? (*width != pictureWidth || *height != pictureHeight)
                        : !KeepsRatio(*width, *height, pictureWidth, pictureHeight)) {
          // --only-missing never changes a value the author wrote.
          const bool mend = !zero && !context.OnlyMissing;
          // The written width is the one that counts: 200 x 100 for a picture of 300 x 75 keeps
          // 200 and gets height 50. Without area no such height exists, so nothing is changed.
          finding.Fixable = mend;
          if (!zero) finding.Height = Scaled(*width, pictureHeight, pictureWidth);
          report(
              TFindingKind::Distorted,
              "distorted: width " + std::to_string(*width) + " and height " +
                  std::to_string(*height) + ", but " + picture +
                  (zero ? "" : " (height " + std::to_string(finding.Height) + " keeps its ratio)") +
                  (!zero && !mend ? "; left as written (--only-missing)" : ""));
          if (!mend) finding.Height = -1;
          if (mend) {
            // This edit replaces the characters of the height's value, while those made by
            // Insertion remove nothing.
            const TAttribute& h = *element.Height;
            if (withEdits)
              addEdit({h.ValueBegin, h.ValueEnd - h.ValueBegin, std::to_string(finding.Height)});
          }
        } else {
          // Reached with both sides given and at the picture's ratio or, for a picture without
          // area, equal to its sides.
          ++result.Right;
        }
      },
      &decoder);
  // Known only after the scan, since weighing the elements is what uses up the effort. The finding
  // belongs to no element, so it is placed at the start of the page.
  if (styles && styles->Exhausted()) {
    TFinding f;
    f.Kind = TFindingKind::StylesNotRead;
    f.Line = 1;
    f.Column = 1;
    f.Element = "style";
    f.Message =
        "the page's CSS takes too long to weigh (its selectors over this deep a page); "
        "pictures after that point were judged without it";
    result.Findings.push_back(std::move(f));
  }
  // ApplyEdits walks the page once from front to back and needs this order. An element adds at
  // most one edit, so there is no order within an element to keep.
  std::sort(result.Edits.begin(), result.Edits.end(),
            [](const TEdit& a, const TEdit& b) { return a.At < b.At; });
  return result;
}

// Edits must be sorted by At and must not overlap, or the unsigned e.At - at wraps around. Their
// offsets refer to the page as it was read, so earlier insertions need no correction. With no
// edits the page comes back unchanged.
std::string ApplyEdits(std::span<const uint8_t> page, const std::vector<TEdit>& edits) {
  std::string out;
  // An estimate of 32 bytes an edit saves reallocations; longer texts still fit, as the string
  // grows.
  out.reserve(page.size() + 32 * edits.size());
  size_t at = 0;
  for (const TEdit& e : edits) {
    // Copies the untouched bytes up to the edit: for "<img src=a>" with " width=3" at 4, first
    // "<img", then the new text, and the rest after the loop.
    out.append(reinterpret_cast<const char*>(page.data()) + at, e.At - at);
    out += e.Text;
    // Skips the bytes that were replaced; with Removed 0 the copy resumes right where the text
    // went in.
    at = e.At + e.Removed;
  }
  out.append(reinterpret_cast<const char*>(page.data()) + at, page.size() - at);
  return out;
}

}  // namespace qv::pages
