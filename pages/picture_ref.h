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
  // Width descriptors over a sizes attribute that depends on the window: the picture's size is
  // the layout's (Density stands for Chromium's headless window), only its ratio is its own.
  bool WindowDecides = false;
};

struct TPageContext {
  std::string PageFolder;  // the folder relative URLs start from ("" is the current folder)
  std::string Root;        // where root-relative URLs (/img/a.png) start
  std::optional<std::string> BaseHref;
  // The root is the page's own folder, as no --root named one and no folder of pages was named.
  bool RootGuessed = false;
  std::string PagePath;  // the page's name in messages ("-" for standard input)
  // --map: URLs that begin with the prefix are files under the folder (the longest prefix wins).
  std::vector<std::pair<std::string, std::string>> Maps;
  bool OnlyMissing = false;  // add sizes where they are missing, never change a value
  bool Remote = false;       // remote pictures are measured (--remote)
  bool Strict = false;       // report pictures sized by their own style attribute only
  std::vector<std::string> IgnorePictures;  // globs over the pictures' absolute paths
};

// A srcset candidate: its URL, its density (1 without a descriptor), its width descriptor (0:
// none).
struct TSrcsetCandidate {
  std::string Url;
  double Density = 1;
  double Width = 0;
};

// The candidates of a srcset by the HTML standard's algorithm; those with invalid descriptors are
// dropped.
std::vector<TSrcsetCandidate> ParseSrcset(std::string_view srcset);

// The candidate Chromium takes in a fresh document on a screen of one device pixel per CSS pixel,
// src (when given) joining as 1x; with width descriptors the densities come from sourceSize (CSS
// pixels, see source_size.h).
std::optional<TSrcsetCandidate> ChooseCandidate(std::vector<TSrcsetCandidate> candidates,
                                                std::optional<std::string_view> src,
                                                double sourceSize);

// A natural side at a candidate's density as Chromium gives it: the side over the density to a
// 64th of a pixel, then whole pixels down.
int SideAtDensity(int side, double density);

TPictureRef ResolvePicture(const TPictureElement& element, const TPageContext& page);
// A URL of the page resolved as the browser resolves it (a file, data, remote), into ref.
void ResolveUrl(const std::string& url, const TPageContext& page, TPictureRef& ref);

// A URL's path as a file path: query and fragment dropped, percent escapes decoded (to bytes).
std::string UrlPathToFilePath(std::string_view url);
// The other way: a '/' path as a URL's path, each byte outside URLs' unreserved characters and
// '/' percent-escaped (a '\\' as '/').
std::string FilePathToUrlPath(std::string_view path);

}  // namespace qv::pages
