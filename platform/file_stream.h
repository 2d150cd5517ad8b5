#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "platform/system.h"

namespace qv {

// A picture file opened for reading. Only regular files open (a folder, FIFO or device raises
// EFOpenError without blocking the run); the size is taken once at open. Reads go through a
// buffer, so a one-byte read is not a system call. Positions behave as in TMemoryStream: they may
// run past the end, where reads deliver nothing. A file that shrinks while it is read gives short
// reads.
class TFileStream final : public TStream {
 public:
  explicit TFileStream(const std::string& path);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const char* ClassName() const override { return "TFileStream"; }
  int64_t Read(void* buffer, int64_t count) override;
  // Reads at the position straight into buffer, never through the stream's own buffer: for a
  // caller that takes the file's bytes whole and would only pay for the copy.
  int64_t ReadDirect(void* buffer, int64_t count);
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  static constexpr int64_t kBufferSize = 64 * 1024;

  // Reads at the file offset into dest, as far as the file delivers; raises EReadError on an I/O
  // error.
  int64_t ReadAt(int64_t offset, uint8_t* dest, int64_t count);

  sys::TFileId file_ = sys::kNoFile;
  int64_t size_ = 0;
  int64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
  int64_t bufferLength_ = 0;
};

// Reads a whole regular file into bytes, at most maxBytes and one byte more (which tells a larger
// file). Answers 0, sys::kNotAFileError, or the system's error of the open or of a read.
int ReadWholeFile(const std::string& path, size_t maxBytes, std::string& bytes);

}  // namespace qv
