#pragma once

// UTF-8 as the programs read and write it, and the one legacy encoding they meet in pages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Length of the well-formed UTF-8 sequence at the start of rest (not empty), 0 when there is none
// (overlong forms, surrogates and code points above U+10FFFF are not well-formed).
size_t Utf8SequenceLength(std::string_view rest);

// A code point (below 0x110000) as UTF-8.
void AppendUtf8(std::string& out, uint32_t codePoint);

// The code point of a windows-1252 byte: Latin-1's, but for 0x80 to 0x9F.
uint32_t Windows1252CodePoint(uint8_t byte);

}  // namespace qv
