#pragma once

// Which picture an element shows, as the browser resolves the element's URL against the page.
#include <cstdint>
#include <string>
#include <vector>

#include "pages/html_scan.h"

namespace qv::pages {

struct TPictureRef {
  enum class TKind {
    File,    // a file of the site: Path
    Data,    // a data: URL: Bytes, DeclaredSvg
    Remote,  // http:, https:, //host/... and other schemes: not measured
    None,    // the element names no picture
  };
  TKind Kind = TKind::None;
  std::string Url;  // as written (character references decoded), for messages
  std::string Path;
  std::vector<uint8_t> Bytes;
  bool DeclaredSvg = false;
  // The srcset candidate's pixel density: the browser divides the picture's size by it.
  double Density = 1;
};

struct TPageContext {
  std::string PageFolder;  // the folder relative URLs start from ("" is the current folder)
  std::string Root;        // where root-relative URLs (/img/a.png) start
  std::optional<std::string> BaseHref;
  // The root is the page's own folder, as no --root named one and no folder of pages was named.
  bool RootGuessed = false;
};

// The candidate of a srcset a screen of one device pixel per CSS pixel takes: the one of density
// 1 (a candidate without a descriptor is 1x); else the lowest density above 1; else the highest.
// Width descriptors need the layout's sizes: their first candidate is taken, at density 1.
// firstOnly: the first candidate, whatever its descriptor (a <source> in <picture>).
struct TSrcsetCandidate {
  std::string Url;
  double Density = 1;
};
std::optional<TSrcsetCandidate> ChooseSrcsetCandidate(std::string_view srcset, bool firstOnly);

TPictureRef ResolvePicture(const TPictureElement& element, const TPageContext& page);

// folder + "/" + name, and the lexically normal form of a '/' path ("a/./b/../c" is "a/c").
std::string JoinPath(std::string_view folder, std::string_view name);
std::string LexicallyNormal(std::string_view path);

// A URL's path as a file path: query and fragment dropped, percent escapes decoded (to bytes).
std::string UrlPathToFilePath(std::string_view url);

}  // namespace qv::pages
