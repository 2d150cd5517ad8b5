#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

// An uninitialised byte buffer for reading a whole file into. Large buffers come from the system
// as 2 MiB pages where it allows, so that filling several megabytes costs a few page faults
// instead of thousands.
class TReadBuffer {
 public:
  explicit TReadBuffer(size_t size);
  ~TReadBuffer();
  TReadBuffer(const TReadBuffer&) = delete;
  TReadBuffer& operator=(const TReadBuffer&) = delete;

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  // Set when the bytes live in a mapping of mappedSize_ bytes at mapping_.
  void* mapping_ = nullptr;
  size_t mappedSize_ = 0;
  std::unique_ptr<uint8_t[]> heap_;
};

}  // namespace qv
