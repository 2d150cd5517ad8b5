#include "platform/text_file.h"

#include "picture/errors.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace qv {
namespace {

// Offset of a code address in the module that holds it, so that the error box names a place one
// can look up in the executable.
uint32_t CodeOffset(const void* address) {
  HMODULE module = nullptr;
  auto value = reinterpret_cast<uintptr_t>(address);
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) &&
      module != nullptr) {
    value -= reinterpret_cast<uintptr_t>(module);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

// The table is the system's own: its error codes go in unchanged.
int InOutErrorCode(int errorCode) {
  return errorCode;
}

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
  if (fd_ >= 0) CloseHandle(win32::ToHandle(fd_));
}

__attribute__((noinline)) void TTextFileWriter::Fail(int errorCode) {
  const uint32_t where = CodeOffset(__builtin_return_address(0));
  if (fd_ >= 0) CloseHandle(win32::ToHandle(fd_));
  fd_ = -1;
  buffer_.clear();
  const int code = InOutErrorCode(errorCode);
  throw EInOutError(InOutErrorMessage(code), code, where);
}

void TTextFileWriter::Open(const std::string& path) {
  if (fd_ >= 0) Close();
  const std::wstring wide = win32::Wide(path);
  // Created anew or truncated; others may read it while it is written.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(static_cast<int>(GetLastError()));
  fd_ = win32::FromHandle(handle);
  buffer_.clear();
  buffer_.reserve(kBufferSize);
}

void TTextFileWriter::WriteLine(std::string_view line) {
  if (fd_ < 0) Fail(ERROR_INVALID_HANDLE);
  // The program's texts are UTF-8; the file holds them in the ANSI code page.
  for (const char c : win32::Ansi(line)) {
    buffer_.push_back(c);
    if (buffer_.size() >= kBufferSize) Flush();
  }
  buffer_.push_back('\r');
  if (buffer_.size() >= kBufferSize) Flush();
  buffer_.push_back('\n');
  if (buffer_.size() >= kBufferSize) Flush();
}

void TTextFileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(buffer_.size() - done);
    if (!WriteFile(win32::ToHandle(fd_), buffer_.data() + done, want, &written, nullptr)) {
      Fail(static_cast<int>(GetLastError()));
    }
    if (written == 0) Fail(ERROR_HANDLE_DISK_FULL);
    done += written;
  }
  buffer_.clear();
}

void TTextFileWriter::Close() {
  if (fd_ < 0) Fail(ERROR_INVALID_HANDLE);
  Flush();
  HANDLE handle = win32::ToHandle(fd_);
  fd_ = -1;
  buffer_.clear();
  if (!CloseHandle(handle)) Fail(static_cast<int>(GetLastError()));
}

}  // namespace qv
