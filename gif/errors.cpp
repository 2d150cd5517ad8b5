#include "gif/errors.h"

namespace qv {

void RaiseGIFError(const char* message) {
  throw GIFException(message);
}

void ReadExact(TStream& stream, void* buffer, int64_t count) {
  if (count == 0) return;
  if (stream.ReadFast(buffer, count) < count) RaiseGIFError(gifmsg::PrematureEOF);
}

}  // namespace qv
