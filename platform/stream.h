#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/object.h"

namespace qv {

enum class TSeekOrigin { Beginning, Current, End };

// A readable, seekable byte stream. Positions may run past the end (a relative seek is not checked
// against the size); reads there deliver nothing. Positions never go below 0.
class TStream : public TObject {
 public:
  // Reads up to count bytes; answers how many were delivered (0 at or past the end).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Moves the position and answers the new one.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;

  // Read and Seek, answered in place for a stream over memory (no virtual call: readers that
  // take a few bytes at a time pay for a copy, not for a call), else through the virtual ones.
  int64_t ReadFast(void* buffer, int64_t count) {
    if (memory_ != nullptr && count > 0 && count <= memorySize_ - memoryPosition_) {
      const uint8_t* from = memory_ + memoryPosition_;
      if (count == 1) {
        *static_cast<uint8_t*>(buffer) = *from;
      } else {
        std::memcpy(buffer, from, static_cast<size_t>(count));
      }
      memoryPosition_ += count;
      return count;
    }
    return Read(buffer, count);
  }
  int64_t SeekFast(int64_t offset, TSeekOrigin origin) {
    if (!inMemory_) return Seek(offset, origin);
    int64_t base = 0;
    if (origin == TSeekOrigin::Current) base = memoryPosition_;
    if (origin == TSeekOrigin::End) base = memorySize_;
    memoryPosition_ = std::max<int64_t>(0, base + offset);
    return memoryPosition_;
  }

  int64_t Position() { return SeekFast(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { SeekFast(position, TSeekOrigin::Beginning); }
  // Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);

 protected:
  // Set by a stream over memory: its bytes (nullptr when there are none), their number and the
  // position, which may run past the end.
  bool inMemory_ = false;
  const uint8_t* memory_ = nullptr;
  int64_t memorySize_ = 0;
  int64_t memoryPosition_ = 0;
};

// A stream over bytes held in memory (copied in, owned by the stream).
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() { ShowBytes(); }
  explicit TMemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {
    ShowBytes();
  }
  explicit TMemoryStream(std::vector<uint8_t>&& bytes) : bytes_(std::move(bytes)) { ShowBytes(); }
  // The base's view points into bytes_, so a copy points it at its own bytes (moves copy too).
  TMemoryStream(const TMemoryStream& other) : TStream(other), bytes_(other.bytes_) { ShowBytes(); }
  TMemoryStream& operator=(const TMemoryStream& other) {
    bytes_ = other.bytes_;
    memoryPosition_ = other.memoryPosition_;
    ShowBytes();
    return *this;
  }

  const char* ClassName() const override { return "TMemoryStream"; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return memorySize_; }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void ShowBytes() {
    inMemory_ = true;
    memory_ = bytes_.empty() ? nullptr : bytes_.data();
    memorySize_ = static_cast<int64_t>(bytes_.size());
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace qv
