#include "platform/file_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "picture/errors.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace qv {

TFileStream::TFileStream(const std::string& path) {
  const std::wstring wide = win32::Wide(path);
  const auto fail = [&] { return EFOpenError("Datei " + path + " kann nicht geöffnet werden"); };
  if (wide.empty()) throw fail();
  // Others may read the picture while it is read, not write it. A folder does not open without
  // FILE_FLAG_BACKUP_SEMANTICS, so it fails here.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw fail();
  // Devices (NUL, CON, COM1) and pipes are no pictures.
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    throw fail();
  }
  fd_ = win32::FromHandle(handle);
  size_ = static_cast<int64_t>(size.QuadPart);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) CloseHandle(win32::ToHandle(fd_));
}

int64_t TFileStream::ReadAt(int64_t offset, uint8_t* dest, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t at = offset + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<uint64_t>(at) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
    const DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(win32::ToHandle(fd_), dest + done, want, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw EReadError("Stream-Lesefehler");
    }
    if (got == 0) break;  // the file has shrunk since it was opened
    done += got;
  }
  return done;
}

// The buffer and the positions work as in every back end.
int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  count = std::min(count, size_ - position_);
  auto* dest = static_cast<uint8_t*>(buffer);
  int64_t delivered = 0;
  while (delivered < count) {
    const int64_t want = count - delivered;
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_) {
      const int64_t inBuffer = bufferStart_ + bufferLength_ - position_;
      const int64_t n = std::min(want, inBuffer);
      std::memcpy(dest + delivered, buffer_.data() + (position_ - bufferStart_),
                  static_cast<size_t>(n));
      delivered += n;
      position_ += n;
      continue;
    }
    if (want >= kBufferSize) {
      const int64_t n = ReadAt(position_, dest + delivered, want);
      delivered += n;
      position_ += n;
      break;
    }
    if (buffer_.empty()) buffer_.resize(static_cast<size_t>(std::min(kBufferSize, size_)));
    bufferStart_ = position_;
    bufferLength_ = ReadAt(position_, buffer_.data(), std::min(kBufferSize, size_ - position_));
    if (bufferLength_ == 0) break;
  }
  return delivered;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = position_;
  if (origin == TSeekOrigin::End) base = size_;
  if (offset > 0 && base > INT64_MAX - offset) {
    position_ = INT64_MAX;
  } else {
    position_ = std::max<int64_t>(0, base + offset);
  }
  return position_;
}

}  // namespace qv
