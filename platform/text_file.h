#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The table's code for a system error number of a failed file operation (3 for a missing folder,
// 5 for a refused access, 112 for a full disk, ...); other numbers pass through unchanged. The
// numbers are the system back end's own (errno on POSIX).
int InOutErrorCode(int systemError);
// The message of EInOutError for a table code ("Ungültiger Dateiname", "E/A-Fehler 32", ...).
std::string InOutErrorMessage(int code);

// An 8-bit text file written line by line, each line ended by CR LF. Open creates the file or opens
// it to write it anew (a file that was there ends up holding only the new text, on every path);
// the text reaches the disk when the buffer fills and on Close. Every failure,
// a failed flush or close included, raises EInOutError; the file is then closed and what had
// reached the disk stays.
class TTextFileWriter {
 public:
  TTextFileWriter();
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
  // The back end's error number for an operation on a writer that is not open.
  static const int kNotOpenError;

  // The open file of the system back end; it closes the file when it goes.
  class TSystemFile;

  // The back end implements the constructor, the destructor, Open, Discard, Flush, CloseFile, Fail
  // and FileText; WriteLine and Close are portable.
  void Flush();
  // Closes and releases the open file; answers the system's error, or 0.
  int CloseFile();
  // The line as the file holds it, in the system's 8-bit text: the bytes unchanged, or converted
  // into scratch (the ANSI code page on Windows, from the program's UTF-8).
  static std::string_view FileText(std::string_view line, std::string& scratch);
  [[noreturn]] void Fail(int systemError);

  std::unique_ptr<TSystemFile> file_;
  std::string createdPath_;  // what the last successful Open created, for Discard
  std::vector<char> buffer_;
};

}  // namespace qv
