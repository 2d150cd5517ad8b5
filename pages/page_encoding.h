#pragma once

// The encoding a browser reads a page in, as far as it decides the files the page's URLs name:
// a URL's characters are requested as UTF-8, so a windows-1252 page's "caf\xE9.png" names
// "café.png" on the disk.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::pages {

enum class TPageEncoding {
  Utf8,
  Windows1252,
  Other,  // labelled with another encoding: its URLs are taken byte for byte
};

// Chromium probe (156): a UTF-8 byte-order mark; else the <meta charset> or <meta http-equiv
// content-type> in the first 1024 bytes (WHATWG's labels: "iso-8859-1", "latin1", "ascii" and
// the like are windows-1252); else UTF-8 when the page's bytes are valid UTF-8, windows-1252 when
// they are not.
TPageEncoding DetectPageEncoding(std::span<const uint8_t> page);

// A URL written in the page as the browser requests it: its characters in UTF-8 (bytes that are
// no UTF-8 in a UTF-8 page as U+FFFD); percent escapes are left to the URL's own decoding.
std::string UrlAsRequested(std::string_view url, TPageEncoding encoding);

}  // namespace qv::pages
