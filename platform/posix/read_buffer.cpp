#include "platform/read_buffer.h"

#include <sys/mman.h>

#include <new>

#include "platform/errors.h"

namespace qv {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

TReadBuffer::TReadBuffer(size_t size) : size_(size) {
  if (size == 0) return;
  if (size < kHugePage) {
    heap_.reset(new (std::nothrow) uint8_t[size]);
    if (!heap_) throw EOutOfMemory("Out of memory");
    data_ = heap_.get();
    return;
  }
  // One spare huge page, so that the bytes can start on a huge-page boundary.
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  mappedSize_ = rounded + kHugePage;
  void* mapping =
      ::mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw EOutOfMemory("Out of memory");
  mapping_ = mapping;
  const auto start = (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
  data_ = reinterpret_cast<uint8_t*>(start);
  ::madvise(data_, rounded, MADV_HUGEPAGE);  // a hint; without it the pages are simply smaller
}

TReadBuffer::~TReadBuffer() {
  if (mapping_ != nullptr) ::munmap(mapping_, mappedSize_);
}

}  // namespace qv
