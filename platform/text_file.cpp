#include "platform/text_file.h"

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

void TTextFileWriter::Close() {
  if (!file_) Fail(kNotOpenError);
  Flush();
  buffer_.clear();
  const int error = CloseFile();
  if (error != 0) Fail(error);
}

// The buffering is portable; the system back end opens, flushes and closes the file.
void TTextFileWriter::WriteLine(std::string_view line) {
  if (!file_) Fail(kNotOpenError);
  std::string scratch;
  for (const char c : FileText(line, scratch)) {
    buffer_.push_back(c);
    if (buffer_.size() >= kBufferSize) Flush();
  }
  buffer_.push_back('\r');
  if (buffer_.size() >= kBufferSize) Flush();
  buffer_.push_back('\n');
  if (buffer_.size() >= kBufferSize) Flush();
}

}  // namespace qv
