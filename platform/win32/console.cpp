#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/win32/wide.h"

namespace qv::sys {
namespace {

HANDLE Handle(TStandardStream stream) {
  return GetStdHandle(stream == TStandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

bool IsTerminal(TStandardStream stream) {
  return IsConsole(Handle(stream));
}

// A console gets characters, so that a name in Greek or Chinese shows as it is named whatever
// code page the console is set to (where its font has the letters); files and pipes get the
// UTF-8 bytes.
bool WriteStandard(TStandardStream stream, std::string_view utf8) {
  const HANDLE handle = Handle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(handle)) {
    const std::wstring wide = win32::Wide(utf8);
    std::wstring_view left = wide;
    while (!left.empty()) {
      DWORD done = 0;
      const auto want = static_cast<DWORD>(std::min<size_t>(left.size(), 16 * 1024));
      if (!WriteConsoleW(handle, left.data(), want, &done, nullptr) || done == 0) return false;
      left.remove_prefix(done);
    }
    return true;
  }
  while (!utf8.empty()) {
    DWORD done = 0;
    const auto want = static_cast<DWORD>(std::min<size_t>(utf8.size(), size_t{1} << 30));
    if (!WriteFile(handle, utf8.data(), want, &done, nullptr) || done == 0) return false;
    utf8.remove_prefix(done);
  }
  return true;
}

void UseBinaryStandardInput() {
  _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace qv::sys
