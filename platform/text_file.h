#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"

namespace qv {

// The message of EInOutError for a table code ("Ungültiger Dateiname", "E/A-Fehler 32", ...).
std::string InOutErrorMessage(int code);

// An 8-bit text file written line by line, each line ended by CR LF. Open creates the file or opens
// it to write it anew (a file that was there ends up holding only the new text, on every path);
// the text reaches the disk when the buffer fills and on Close. Every failure,
// a failed flush or close included, raises EInOutError; the file is then closed and what had
// reached the disk stays.
class TTextFileWriter {
 public:
  TTextFileWriter() = default;
  // Closes an open file, cut to what reached the disk (the buffer is not written), without
  // raising.
  ~TTextFileWriter();
  TTextFileWriter(const TTextFileWriter&) = delete;
  TTextFileWriter& operator=(const TTextFileWriter&) = delete;

  void Open(const std::string& path);
  void WriteLine(std::string_view line);
  void Close();
  // Closes without writing what is buffered and removes the file the last successful Open
  // created, so that a half-written file does not stay behind. Never raises.
  void Discard() noexcept;

 private:
  static constexpr size_t kBufferSize = 4096;

  void Flush();
  // Cuts a regular file to the bytes written, so that no old bytes stay behind the new ones, and
  // closes it; answers the first system error, or 0. The writer is closed afterwards.
  int CloseFile() noexcept;
  // Closes the file and raises EInOutError for the system error.
  [[noreturn]] void Fail(int systemError);

  sys::TFileId file_ = sys::kNoFile;
  // A regular file opened without truncating it is cut to written_ bytes when it is closed.
  bool cutAtClose_ = false;
  uint64_t written_ = 0;
  std::string createdPath_;  // what the last successful Open created, for Discard
  std::vector<char> buffer_;
};

}  // namespace qv
