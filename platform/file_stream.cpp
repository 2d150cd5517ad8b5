#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace qv {

TFileStream::TFileStream(const std::string& path) {
  // Devices and FIFOs are not even opened (opening some has effects of its own); O_NONBLOCK
  // covers one swapped in between the look and the open, and fstat has the last word.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw EFOpenError("Datei " + path + " kann nicht geöffnet werden");
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError("Datei " + path + " kann nicht geöffnet werden");
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Datei " + path + " kann nicht geöffnet werden");
  }
  size_ = static_cast<int64_t>(st.st_size);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::ReadAt(int64_t offset, uint8_t* dest, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, dest + done, static_cast<size_t>(count - done),
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Stream-Lesefehler");
    }
    if (n == 0) break;  // the file has shrunk since it was opened
    done += n;
  }
  return done;
}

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
      // Large reads bypass the buffer.
      const int64_t n = ReadAt(position_, dest + delivered, want);
      delivered += n;
      position_ += n;
      break;
    }
    // No bigger than the file: a small picture should not zero 64 KB it never fills.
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
  // Saturate instead of overflowing on absurd offsets.
  if (offset > 0 && base > INT64_MAX - offset) {
    position_ = INT64_MAX;
  } else {
    position_ = std::max<int64_t>(0, base + offset);
  }
  return position_;
}

}  // namespace qv
