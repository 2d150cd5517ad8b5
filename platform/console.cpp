#include "platform/console.h"

#include <algorithm>

namespace qv {
namespace {

// Where the last whole UTF-8 character of text ends: a lead byte whose sequence is cut off at
// the end stays behind for the next write.
size_t WholeCharacters(std::string_view text) {
  size_t start = text.size();
  for (size_t back = 0; back < 4 && start > 0; ++back) {
    const auto byte = static_cast<unsigned char>(text[start - 1]);
    if ((byte & 0xC0) != 0x80) {
      const size_t length = byte < 0x80    ? 1
                            : byte >= 0xF0 ? 4
                            : byte >= 0xE0 ? 3
                            : byte >= 0xC0 ? 2
                                           : 1;
      return length > back + 1 ? start - 1 : text.size();
    }
    --start;
  }
  return text.size();
}

}  // namespace

TStandardStreamBuffer::TStandardStreamBuffer(sys::TStandardStream stream)
    : stream_(stream), buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {
  setp(buffer_.get(), buffer_.get() + kBufferBytes);
}

TStandardStreamBuffer::~TStandardStreamBuffer() {
  Flush();
}

TStandardStreamBuffer::int_type TStandardStreamBuffer::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (pptr() == epptr()) return traits_type::eof();  // a character longer than the buffer
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int TStandardStreamBuffer::sync() {
  return Flush() ? 0 : -1;
}

// Writes the whole characters in the put area; a character cut off at its end moves to the
// front, for the next write.
bool TStandardStreamBuffer::Flush() {
  const std::string_view held(pbase(), static_cast<size_t>(pptr() - pbase()));
  const size_t whole = WholeCharacters(held);
  const bool written = whole == 0 || sys::WriteStandard(stream_, held.substr(0, whole));
  const size_t left = held.size() - whole;
  std::copy(held.begin() + static_cast<std::ptrdiff_t>(whole), held.end(), buffer_.get());
  setp(buffer_.get(), buffer_.get() + kBufferBytes);
  pbump(static_cast<int>(left));
  return written;
}

}  // namespace qv
