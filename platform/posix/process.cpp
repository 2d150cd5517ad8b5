/*
 * Ignores two signals so that failed writes return errors instead of ending the process.
 */
#include "platform/process.h"

#include <csignal>

namespace qv {

void KeepRunningOnFailedWrites() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

TPathStyle SystemPathStyle() {
  return TPathStyle::Posix;
}

}  // namespace qv
