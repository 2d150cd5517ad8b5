/*
 * Bounded reads from bytes in memory, and an exact read that turns a short delivery into an
 * exception.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace qv {

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError(kStreamReadError);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Tested first, so the subtraction below stays positive and an empty stream's null memory_ never
  // reaches memcpy.
  if (count <= 0 || memoryPosition_ >= memorySize_) return 0;
  const int64_t n = std::min(count, memorySize_ - memoryPosition_);
  std::memcpy(buffer, memory_ + memoryPosition_, static_cast<size_t>(n));
  memoryPosition_ += n;
  return n;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekFast(offset, origin);
}

}  // namespace qv
