/*
 * Takes small buffers from the heap and those from kMappedBufferSize up from a system mapping;
 * size 0 allocates nothing.
 */
#include "platform/read_buffer.h"

#include <new>

#include "platform/errors.h"
#include "platform/system.h"

namespace qv {

TReadBuffer::TReadBuffer(size_t size) : size_(size) {
  if (size == 0) return;
  if (size < sys::kMappedBufferSize) {
    heap_.reset(new (std::nothrow) uint8_t[size]);
    if (!heap_) throw EOutOfMemory("Out of memory");
    data_ = heap_.get();
    return;
  }
  mapping_ = sys::MapBuffer(size, data_, mappedSize_);
  if (mapping_ == nullptr) throw EOutOfMemory("Out of memory");
}

TReadBuffer::~TReadBuffer() {
  // Unmaps from mapping_, since data_ may start further in.
  if (mapping_ != nullptr) sys::UnmapBuffer(mapping_, mappedSize_);
}

}  // namespace qv
