#pragma once

// The encoding a browser reads a page in, as far as it decides the files the page's URLs name:
// a URL's characters are requested as UTF-8, so a windows-1252 page's "caf\xE9.png" and a
// Shift_JIS page's name in Japanese name files whose names are those characters in UTF-8.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pages/html_tokenizer.h"

namespace qv::pages {

// An encoding by its name in the WHATWG Encoding standard ("UTF-8", "windows-1252", "Shift_JIS",
// ...); Unknown for a label none of its encodings has, whose bytes are taken as written.
struct TPageEncoding {
  std::string_view Name = "UTF-8";
  static constexpr std::string_view kUnknown = "";
};

// The encoding a label names (ASCII case and white space aside), as the standard's "get an
// encoding" gives it; Unknown for a label it does not know.
TPageEncoding EncodingOfLabel(std::string_view label);

// Chromium probe (156): a UTF-8 byte-order mark; else the <meta charset> or <meta http-equiv
// content-type> in the first 1024 bytes (a label the standard knows; UTF-16 labels there mean
// UTF-8, x-user-defined windows-1252); else UTF-8 when the page's bytes are valid UTF-8,
// windows-1252 when they are not.
TPageEncoding DetectPageEncoding(std::span<const uint8_t> page);

// A page's attribute values in UTF-8: its bytes decoded from the page's encoding (a byte that
// begins no character as U+FFFD), through the system's converter for the encodings other than
// UTF-8 and windows-1252. An encoding the system cannot convert keeps its bytes as written.
class TPageDecoder final : public TAttributeDecoder {
 public:
  explicit TPageDecoder(TPageEncoding encoding) : encoding_(encoding) {}
  void Decode(std::string_view bytes, std::string& utf8) const override;

 private:
  TPageEncoding encoding_;
};

}  // namespace qv::pages
