/*
 * Collects text in a 4096-byte buffer and hands it to the system file, counting in written_ the
 * bytes the system took. Where the file was opened without truncation, closing cuts it at that
 * count. Open, WriteLine, Flush and Close report errors through Fail, which closes the file before
 * throwing, so the writer can be opened again afterwards.
 */
#include "platform/text_file.h"

#include <optional>

#include "platform/errors.h"

namespace qv {

std::string InOutErrorMessage(int code) {
  switch (code) {
    case 2:
      return "Datei nicht gefunden";
    case 3:
      return "Ungültiger Dateiname";
    case 4:
      return "Zu viele geöffnete Dateien";
    case 5:
      return "Dateizugriff verweigert";
    case 100:
      return "Versuch hinter dem Dateiende zu lesen";
    case 101:
      return "Zu wenig Speicherplatz";
    case 106:
      return "Ungültige numerische Eingabe";
    default:
      return "E/A-Fehler " + std::to_string(code);
  }
}

TTextFileWriter::~TTextFileWriter() {
  CloseFile();  // a failed run keeps what it wrote, and no old bytes after it
}

// Must not be inlined: the return address has to lie in the calling method, as its offset goes
// into the exception.
__attribute__((noinline)) void TTextFileWriter::Fail(int systemError) {
  const uint32_t where = sys::CodeOffset(__builtin_return_address(0));
  CloseFile();
  buffer_.clear();
  // Only a mapped number takes the table's words: an unlisted one that equals a table code (EIO
  // is 5, "access denied" there) is shown as its number.
  const std::optional<int> mapped = sys::MappedInOutErrorCode(systemError);
  const std::string message =
      mapped ? InOutErrorMessage(*mapped) : "E/A-Fehler " + std::to_string(systemError);
  throw EInOutError(message, mapped.value_or(systemError), where);
}

void TTextFileWriter::Open(const std::string& path) {
  if (file_ != sys::kNoFile) Close();
  // Forgotten before the attempt, so after a failed open Discard removes nothing.
  createdPath_.clear();
  bool cutAtClose = false;
  const int error = sys::OpenForWriting(path, file_, cutAtClose);
  if (error != 0) Fail(error);
  cutAtClose_ = cutAtClose;
  written_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  createdPath_ = path;
}

void TTextFileWriter::WriteLine(std::string_view line) {
  if (file_ == sys::kNoFile) Fail(sys::kNotOpenError);
  std::string scratch;
  for (const char c : sys::FileText(line, scratch)) {
    buffer_.push_back(c);
    if (buffer_.size() >= kBufferSize) Flush();
  }
  // CR and LF may go out in different flushes: with 4095 bytes buffered, CR fills the buffer and
  // LF starts the next.
  buffer_.push_back('\r');
  if (buffer_.size() >= kBufferSize) Flush();
  buffer_.push_back('\n');
  if (buffer_.size() >= kBufferSize) Flush();
}

void TTextFileWriter::Flush() {
  size_t done = 0;
  // One call may take only part: if 1000 of 4096 bytes go, the next starts at 1000 with 3096 left.
  while (done < buffer_.size()) {
    size_t written = 0;
    const int error = sys::WriteSome(file_, buffer_.data() + done, buffer_.size() - done, written);
    if (error != 0) Fail(error);
    // Without this, a call that takes nothing and reports no error would loop forever.
    if (written == 0) Fail(sys::kDiskFullError);
    done += written;
    written_ += written;
  }
  buffer_.clear();
}

void TTextFileWriter::Close() {
  if (file_ == sys::kNoFile) Fail(sys::kNotOpenError);
  Flush();
  buffer_.clear();
  const int error = CloseFile();
  if (error != 0) Fail(error);
}

int TTextFileWriter::CloseFile() noexcept {
  if (file_ == sys::kNoFile) return 0;
  // The cut needs the file still open. A failed cut does not stop the close, and its error is the
  // one answered.
  const int cut = cutAtClose_ ? sys::CutTo(file_, written_) : 0;
  const int closed = sys::Close(file_);
  file_ = sys::kNoFile;
  cutAtClose_ = false;
  return cut != 0 ? cut : closed;
}

void TTextFileWriter::Discard() noexcept {
  CloseFile();
  buffer_.clear();
  if (!createdPath_.empty()) sys::Remove(createdPath_);
  createdPath_.clear();
}

}  // namespace qv
