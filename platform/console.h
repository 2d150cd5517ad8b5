#pragma once

// The standard streams of a command-line program, as the system has them: whether one is a
// terminal, and writing UTF-8 text to one so that a Windows console shows its characters.
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace qv::sys {

enum class TStandardStream { Output, Error };

bool IsTerminal(TStandardStream stream);
// Writes UTF-8 text: to a Windows console as its characters (WriteConsoleW, whatever the
// console's code page), elsewhere (files, pipes, POSIX terminals) as the bytes they are. The text
// holds whole characters. False when the write failed.
bool WriteStandard(TStandardStream stream, std::string_view utf8);
// Standard input as bytes (on Windows it would turn CR LF into LF).
void UseBinaryStandardInput();

}  // namespace qv::sys

namespace qv {

// A std::ostream's buffer over sys::WriteStandard. It hands over whole UTF-8 characters only, so
// that a console never gets half of one.
class TStandardStreamBuffer final : public std::streambuf {
 public:
  explicit TStandardStreamBuffer(sys::TStandardStream stream);
  ~TStandardStreamBuffer() override;
  TStandardStreamBuffer(const TStandardStreamBuffer&) = delete;
  TStandardStreamBuffer& operator=(const TStandardStreamBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Flush();
  static constexpr size_t kBufferBytes = 64 * 1024;
  sys::TStandardStream stream_;
  // The put area, not zeroed: only what is put is read, and a stream that is never written to
  // touches none of its pages.
  std::unique_ptr<char[]> buffer_;
};

}  // namespace qv
