#include "platform/process.h"

#include <unistd.h>

#include <csignal>

namespace qv {

TPathStyle SystemPathStyle() {
  return TPathStyle::Posix;
}

void PrepareProcess() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

TCommandLine ProcessCommandLine(int argc, const char* const* argv) {
  return TCommandLine::FromArgv(ProgramFullPath(argc > 0 ? argv[0] : nullptr), argc, argv);
}

TRegionalSettings UserRegionalSettings() {
  return RegionalSettingsFromEnvironment();
}

bool RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

}  // namespace qv
