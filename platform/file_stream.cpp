/*
 * Reads files by explicit offset: a stream with its own position, and a function that loads a file
 * in one go. Read, ReadDirect and Seek share position_, so calls to them can be mixed. Seek moves
 * only that number and ReadDirect leaves the buffer as it was, so the next Read checks whether the
 * buffered range still covers the position. Both reads end in ReadAt, which turns partial system
 * reads into full ones.
 */
#include "platform/file_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace qv {

TFileStream::TFileStream(const std::string& path) {
  if (sys::OpenForReading(path, file_, size_) != 0) {
    throw EFOpenError("Datei " + path + " kann nicht geöffnet werden");
  }
}

TFileStream::~TFileStream() {
  sys::Close(file_);
}

int64_t TFileStream::ReadAt(int64_t offset, uint8_t* dest, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t n = sys::ReadSomeAt(file_, offset + done, dest + done, count - done);
    if (n < 0) throw EReadError(kStreamReadError);
    if (n == 0) break;  // the file has shrunk since it was opened
    done += n;
  }
  return done;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  // Limits the read to the size taken at open, so bytes appended to the file later are not
  // delivered.
  count = std::min(count, size_ - position_);
  auto* dest = static_cast<uint8_t*>(buffer);
  int64_t delivered = 0;
  while (delivered < count) {
    const int64_t want = count - delivered;
    // The buffered range is half-open. With 64 KB buffered from offset 0 and a read of 10 bytes at
    // 65530 in a longer file, 6 bytes come from here; the next round refills at 65536 and gives
    // the other 4.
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
      // ReadAt has already gone on until the count or the file's end was reached, so another round
      // could bring nothing more.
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

int64_t TFileStream::ReadDirect(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const int64_t n =
      ReadAt(position_, static_cast<uint8_t*>(buffer), std::min(count, size_ - position_));
  position_ += n;
  return n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::Current) base = position_;
  if (origin == TSeekOrigin::End) base = size_;
  // Saturate instead of overflowing on absurd offsets.
  if (offset > 0 && base > INT64_MAX - offset) {
    position_ = INT64_MAX;
  } else {
    // base is not negative here, so adding a negative offset cannot overflow; a result before the
    // start becomes 0.
    position_ = std::max<int64_t>(0, base + offset);
  }
  return position_;
}

namespace sys {

TOwnedFile::~TOwnedFile() {
  if (file_ != kNoFile) Close(file_);
}

}  // namespace sys

// When the open fails, bytes keeps its old content; when a read fails, it holds what arrived
// before the failure.
int ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes) {
  sys::TFileId id = sys::kNoFile;
  int64_t size = 0;
  if (const int error = sys::OpenForReading(path, id, size)) return error;
  const sys::TOwnedFile file(id);
  // The one byte more shows that a file is too large: with maxBytes 10, a 50-byte file gives 11
  // bytes and a 10-byte file gives 10.
  const auto wanted = static_cast<size_t>(std::min<uint64_t>(
      static_cast<uint64_t>(std::max<int64_t>(size, 0)), uint64_t{maxBytes} + 1));
  bytes.resize(wanted);
  size_t have = 0;
  int error = 0;
  while (have < wanted) {
    const int64_t got = sys::ReadSomeAt(file.get(), static_cast<int64_t>(have),
                                        reinterpret_cast<uint8_t*>(bytes.data()) + have,
                                        static_cast<int64_t>(wanted - have));
    if (got < 0) error = sys::kReadFailedError;
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  bytes.resize(have);
  return error;
}

}  // namespace qv
