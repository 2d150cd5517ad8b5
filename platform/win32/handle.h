#pragma once

// Today's platform headers keep a file as an int (a POSIX descriptor). A Win32 kernel handle
// fits: handles are 32-bit values even in 64-bit processes (the system keeps them so for 32-bit
// interoperation), so HandleToLong and LongToHandle carry one losslessly; -1 stays "none".

#include <windows.h>

namespace qv::win32 {

inline int FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : static_cast<int>(HandleToLong(handle));
}
inline HANDLE ToHandle(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : LongToHandle(fd);
}

}  // namespace qv::win32
