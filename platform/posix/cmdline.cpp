/*
 * Collects the program's path and arguments for TCommandLine. The path comes from the running
 * process itself, with argv[0] as the fallback.
 */
#include "platform/cmdline.h"

#include <unistd.h>

#include <climits>

namespace qv {

std::string ProgramFullPath(const char* argv0) {
  char buffer[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  // readlink writes no terminating zero, so the length must come from its result.
  if (n > 0) return std::string(buffer, static_cast<size_t>(n));
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

std::vector<std::string> ProcessArguments(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return arguments;
}

TCommandLine ProcessCommandLine(int argc, const char* const* argv) {
  return TCommandLine::FromArgv(ProgramFullPath(argc > 0 ? argv[0] : nullptr), argc, argv);
}

}  // namespace qv
