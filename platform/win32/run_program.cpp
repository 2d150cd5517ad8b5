/*
 * Finds programs by name and runs them without a window, gathering what they print. RunProgram
 * quotes the arguments into one command line, gives the child the write end of a pipe as its
 * standard output, and polls the read end until the pipe closes or the time is up. It returns the
 * child's exit code, or -1 when the child could not be started or was stopped at the deadline.
 */
#include <windows.h>

#include "platform/system.h"
#include "platform/win32/wide.h"

namespace qv::sys {
namespace {

// One argument as CommandLineToArgvW reads it back: quoted, its quotes and the backslashes
// before them escaped.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote (1 * 2 + 1), while those in "C:\a" stay single.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Doubled, because the closing quote follows: an odd backslash at the end would escape it and
  // run this argument into the next.
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

bool RunningAsRoot() {
  return false;
}

std::optional<std::string> FindProgram(std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    const std::wstring wide = win32::Wide(std::string(name) + ".exe");
    wchar_t found[MAX_PATH];
    if (SearchPathW(nullptr, wide.c_str(), nullptr, MAX_PATH, found, nullptr) > 0) {
      return win32::Utf8(found);
    }
  }
  return std::nullopt;
}

int RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds, std::string& output) {
  if (arguments.empty()) return -1;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  // The pipe was created with both ends inheritable; the child needs only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine;
  for (const std::string& a : arguments) {
    commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(win32::Wide(a));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION process{};
  const std::wstring program = win32::Wide(arguments[0]);
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  // While this copy stays open the pipe never counts as closed, and the loop below would not see
  // the child finish.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return -1;
  }
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutSeconds) * 1000;
  bool ended = false;
  char buffer[65536];
  for (;;) {
    DWORD available = 0;
    // ReadFile would block on an empty pipe and the deadline would go unchecked, so the loop peeks
    // first. Output already written is still read after the child ends; the peek fails once the
    // pipe is drained.
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // closed
    if (available == 0) {
      if (GetTickCount64() >= deadline) {
        TerminateProcess(process.hProcess, 1);
        ended = true;
        break;
      }
      Sleep(20);
      continue;
    }
    DWORD got = 0;
    if (!ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    output.append(buffer, got);
  }
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, ended ? 5000 : INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended ? -1 : static_cast<int>(code);
}

}  // namespace qv::sys
