#include "platform/read_buffer.h"

#include <windows.h>

#include <new>

#include "platform/errors.h"

namespace qv {
namespace {

constexpr size_t kLargeBuffer = size_t{2} << 20;

}  // namespace

// Large buffers come straight from VirtualAlloc: whole pages, zeroed on first touch only.
TReadBuffer::TReadBuffer(size_t size) : size_(size) {
  if (size == 0) return;
  if (size < kLargeBuffer) {
    heap_.reset(new (std::nothrow) uint8_t[size]);
    if (!heap_) throw EOutOfMemory("Out of memory");
    data_ = heap_.get();
    return;
  }
  void* mapping = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping == nullptr) throw EOutOfMemory("Out of memory");
  mapping_ = mapping;
  mappedSize_ = size;
  data_ = static_cast<uint8_t*>(mapping);
}

TReadBuffer::~TReadBuffer() {
  if (mapping_ != nullptr) VirtualFree(mapping_, 0, MEM_RELEASE);
}

}  // namespace qv
