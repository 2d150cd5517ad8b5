#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::json {

// Bytes of a GIF stream (identifications, text lines) as UTF-8: every byte becomes the code point
// of the same number, so nothing is lost and the JSON stays valid.
std::string BytesToUtf8(std::string_view bytes);
std::string BytesToUtf8(std::span<const uint8_t> bytes);

// Text of the program (file names, error messages) as UTF-8: well-formed UTF-8 sequences stay as
// they are, every other byte is taken as a byte of the GIF kind above.
std::string TextToUtf8(std::string_view text);

// Program text as a JSON string literal with its quotes: TextToUtf8, then quotes, backslashes
// and control characters escaped.
std::string JsonQuoted(std::string_view text);
// The same appended to out.
void AppendJsonQuoted(std::string& out, std::string_view text);

// Standard base64 with padding.
std::string Base64(std::span<const uint8_t> bytes);

}  // namespace qv::json
