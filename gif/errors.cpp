/*
 * Throws the GIF reader's exception with the message given.
 */
#include "gif/errors.h"

namespace qv {

void RaiseGIFError(const char* message) {
  throw GIFException(message);
}

}  // namespace qv
