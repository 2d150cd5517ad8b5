#pragma once

// Until the command-line splitter and the POSIX program path live in files of their own, the
// file that holds both is compiled for Windows with this stand-in (Windows asks
// GetModuleFileNameW instead).

#include <sys/types.h>

#include <cstddef>

inline ssize_t readlink(const char*, char*, size_t) {
  return -1;
}
