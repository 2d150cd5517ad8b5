/*
 * Writes text to standard output or standard error through the raw descriptors, without a buffer
 * in between.
 */
#include "platform/console.h"

#include <errno.h>
#include <unistd.h>

namespace qv::sys {
namespace {

int Descriptor(TStandardStream stream) {
  return stream == TStandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool IsTerminal(TStandardStream stream) {
  return isatty(Descriptor(stream)) != 0;
}

bool WriteStandard(TStandardStream stream, std::string_view utf8) {
  while (!utf8.empty()) {
    const ssize_t n = write(Descriptor(stream), utf8.data(), utf8.size());
    // An interrupted write is repeated; a partial one continues with the rest of the text.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    utf8.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// POSIX has no separate text mode, so nothing needs switching.
void UseBinaryStandardInput() {}

}  // namespace qv::sys
