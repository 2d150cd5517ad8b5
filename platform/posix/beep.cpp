#include "platform/beep.h"

#include <unistd.h>

namespace qv {

void RingBell() {
  const char bel = 7;
  // A beep that cannot be written is not an error of the run.
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, &bel, 1);
}

}  // namespace qv
