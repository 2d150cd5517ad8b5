#include "platform/file_stream.h"

#include <windows.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/win32/wide.h"

namespace qv {

class TFileStream::TSystemFile {
 public:
  explicit TSystemFile(HANDLE handle) : handle_(handle) {}
  ~TSystemFile() { CloseHandle(handle_); }
  TSystemFile(const TSystemFile&) = delete;
  TSystemFile& operator=(const TSystemFile&) = delete;

  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
};

TFileStream::TFileStream(const std::string& path) {
  const std::wstring wide = win32::Wide(path);
  const auto fail = [&] { return EFOpenError("Datei " + path + " kann nicht geöffnet werden"); };
  if (wide.empty()) throw fail();
  // Others may read the picture while it is read, not write it. A folder does not open without
  // FILE_FLAG_BACKUP_SEMANTICS, so it fails here.
  const HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw fail();
  file_ = std::make_unique<TSystemFile>(handle);
  // Devices (NUL, CON, COM1) and pipes are no pictures.
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    file_.reset();
    throw fail();
  }
  size_ = static_cast<int64_t>(size.QuadPart);
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::ReadAt(int64_t offset, uint8_t* dest, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const auto at = static_cast<uint64_t>(offset + done);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const auto want = static_cast<DWORD>(std::min<int64_t>(count - done, int64_t{1} << 30));
    DWORD got = 0;
    if (!ReadFile(file_->Handle(), dest + done, want, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw EReadError("Stream-Lesefehler");
    }
    if (got == 0) break;  // the file has shrunk since it was opened
    done += got;
  }
  return done;
}

}  // namespace qv
