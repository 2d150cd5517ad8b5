/*
 * Turns bytes into UTF-8, JSON string literals and base64. BytesToUtf8 maps each byte on its own,
 * while the text path keeps a sequence that Utf8SequenceLength accepts and falls back to the same
 * mapping for other bytes. Quoting runs that text path before it escapes, so the escaping loop
 * copies bytes from 0x80 up unchanged.
 */
#include "json/json_text.h"

#include <algorithm>

#include "platform/utf8.h"

namespace qv::json {
namespace {

void AppendCodePointOfByte(std::string& out, uint8_t byte) {
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else {
    // Two bytes are enough for values up to 0xFF: 0xE9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}

}  // namespace

std::string BytesToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) AppendCodePointOfByte(out, static_cast<uint8_t>(c));
  return out;
}

std::string BytesToUtf8(std::span<const uint8_t> bytes) {
  return BytesToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

// Appends text as TextToUtf8 gives it: runs of ASCII as they stand, then a sequence or a byte.
void AppendTextAsUtf8(std::string& out, std::string_view text) {
  while (!text.empty()) {
    size_t ascii = 0;
    while (ascii < text.size() && static_cast<uint8_t>(text[ascii]) < 0x80) ++ascii;
    out.append(text.substr(0, ascii));
    text.remove_prefix(ascii);
    if (text.empty()) break;
    const size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      // Only one byte is consumed here, so a sequence that begins at the very next byte is still
      // recognised.
      AppendCodePointOfByte(out, static_cast<uint8_t>(text[0]));
      text.remove_prefix(1);
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
}

}  // namespace

std::string TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendTextAsUtf8(out, text);
  return out;
}

std::string Base64(std::span<const uint8_t> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  const size_t left = bytes.size() - i;
  if (left > 0) {
    // The absent bytes count as zero bits: a lone 0x4D gives indices 19 and 16, hence "TQ==".
    const uint32_t group = uint32_t{bytes[i]} << 16 | (left == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

void AppendJsonQuoted(std::string& out, std::string_view text) {
  // Declared outside the if because text may view it until the end of the function; pure ASCII
  // input skips the copy.
  std::string utf8;
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<uint8_t>(c) >= 0x80; })) {
    AppendTextAsUtf8(utf8, text);
    text = utf8;
  }
  // Bytes of UTF-8 a JSON string takes as they stand.
  const auto asItStands = [](char c) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and be
    // escaped as control characters.
    return static_cast<uint8_t>(c) >= 0x20 && c != '"' && c != '\\';
  };
  out += '"';
  for (;;) {
    const size_t run =
        static_cast<size_t>(std::find_if_not(text.begin(), text.end(), asItStands) - text.begin());
    out.append(text.substr(0, run));
    text.remove_prefix(run);
    // Tested after the run is appended, so empty text yields just the two quotes.
    if (text.empty()) break;
    const char c = text[0];
    text.remove_prefix(1);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      static const char kHex[] = "0123456789abcdef";
      const auto byte = static_cast<uint8_t>(c);
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  out += '"';
}

std::string JsonQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJsonQuoted(out, text);
  return out;
}

}  // namespace qv::json
