#include "platform/cmdline.h"

#include <windows.h>
// shellapi.h needs windows.h in front of it.
#include <shellapi.h>

#include <memory>

#include "platform/win32/wide.h"

namespace qv {

std::string ProgramFullPath(const char* argv0) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return argv0 != nullptr ? std::string(argv0) : std::string();
    if (n < path.size()) {
      path.resize(n);
      return win32::Utf8(path);
    }
    path.resize(path.size() * 2);  // the name was cut: ask again with room for it
  }
}

std::vector<std::string> ProcessArguments(int, const char* const*) {
  int count = 0;
  struct LocalFreeDeleter {
    void operator()(LPWSTR* words) const { LocalFree(words); }
  };
  const std::unique_ptr<LPWSTR, LocalFreeDeleter> words(
      CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  if (!words) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(win32::Utf8(words.get()[i]));
  return arguments;
}

// The text the system started us with, split as the command line has always been split; argv
// (the C runtime's own splitting) is not used.
TCommandLine ProcessCommandLine(int, const char* const*) {
  return TCommandLine::FromText(ProgramFullPath(nullptr), win32::Utf8(GetCommandLineW()));
}

}  // namespace qv
