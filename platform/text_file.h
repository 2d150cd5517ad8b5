#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The table's code for a system error number of a failed file operation (3 for a missing folder,
// 5 for a refused access, 112 for a full disk, ...); other numbers pass through unchanged.
int InOutErrorCode(int errnoValue);
// The message of EInOutError for a table code ("Ungültiger Dateiname", "E/A-Fehler 32", ...).
std::string InOutErrorMessage(int code);

// An 8-bit text file written line by line, each line ended by CR LF. Open creates the file anew or
// truncates it; the text reaches the disk when the buffer fills and on Close. Every failure,
// a failed flush or close included, raises EInOutError; the file is then closed and what had
// reached the disk stays.
class TTextFileWriter {
 public:
  TTextFileWriter() = default;
  ~TTextFileWriter();
  TTextFileWriter(const TTextFileWriter&) = delete;
  TTextFileWriter& operator=(const TTextFileWriter&) = delete;

  void Open(const std::string& path);
  void WriteLine(std::string_view line);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  static constexpr size_t kBufferSize = 4096;

  void Flush();
  [[noreturn]] void Fail(int errnoValue);

  int fd_ = -1;
  std::vector<char> buffer_;
};

}  // namespace qv
