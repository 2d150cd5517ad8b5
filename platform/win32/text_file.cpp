#include "platform/text_file.h"

#include <windows.h>

#include "platform/errors.h"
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

int LastError() {
  return static_cast<int>(GetLastError());
}

}  // namespace

class TTextFileWriter::TSystemFile {
 public:
  explicit TSystemFile(HANDLE handle) : handle_(handle) {}
  ~TSystemFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  TSystemFile(const TSystemFile&) = delete;
  TSystemFile& operator=(const TSystemFile&) = delete;

  HANDLE Handle() const { return handle_; }
  // Closes the file; answers the system error, or 0.
  int Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) ? 0 : LastError();
  }

 private:
  HANDLE handle_;
};

// The table is the system's own: its error codes go in unchanged.
int InOutErrorCode(int systemError) {
  return systemError;
}

const int TTextFileWriter::kNotOpenError = ERROR_INVALID_HANDLE;

TTextFileWriter::TTextFileWriter() = default;
TTextFileWriter::~TTextFileWriter() = default;

__attribute__((noinline)) void TTextFileWriter::Fail(int systemError) {
  const uint32_t where = CodeOffset(__builtin_return_address(0));
  file_.reset();
  buffer_.clear();
  const int code = InOutErrorCode(systemError);
  throw EInOutError(InOutErrorMessage(code), code, where);
}

void TTextFileWriter::Open(const std::string& path) {
  if (file_) Close();
  createdPath_.clear();
  // Created anew or truncated; others may read it while it is written.
  const HANDLE handle = CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(LastError());
  file_ = std::make_unique<TSystemFile>(handle);
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  createdPath_ = path;
}

// The program's texts are UTF-8; the file holds them in the ANSI code page.
std::string_view TTextFileWriter::FileText(std::string_view line, std::string& scratch) {
  scratch = win32::Ansi(line);
  return scratch;
}

void TTextFileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    DWORD written = 0;
    const auto want = static_cast<DWORD>(buffer_.size() - done);
    if (!WriteFile(file_->Handle(), buffer_.data() + done, want, &written, nullptr)) {
      Fail(LastError());
    }
    if (written == 0) Fail(ERROR_HANDLE_DISK_FULL);
    done += written;
  }
  buffer_.clear();
}

int TTextFileWriter::CloseFile() {
  const std::unique_ptr<TSystemFile> file = std::move(file_);
  return file->Close();
}

void TTextFileWriter::Discard() noexcept {
  file_.reset();
  buffer_.clear();
  if (!createdPath_.empty()) DeleteFileW(win32::Wide(createdPath_).c_str());
  createdPath_.clear();
}

}  // namespace qv
