/*
 * Finds programs on the PATH and runs one with a time limit, collecting its standard output
 * through a pipe. RunProgram starts the child, reads until the pipe ends or the deadline passes,
 * then reaps the child and answers its exit code. Standard input and standard error are tied to
 * /dev/null.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/system.h"

extern char** environ;

namespace qv::sys {

bool RunningAsRoot() {
  return geteuid() == 0;
}

std::optional<std::string> FindProgram(std::initializer_list<std::string_view> names) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  // The order of the names outranks that of the folders: the first name is sought in the whole
  // PATH before the second. Empty PATH entries are skipped.
  for (const std::string_view name : names) {
    std::string_view rest = path;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
      if (folder.empty()) continue;
      std::string candidate = std::string(folder) + "/" + std::string(name);
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

int RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds, std::string& output) {
  if (arguments.empty()) return -1;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy at descriptor 1 stays open across exec, while O_CLOEXEC closes the original pipe
  // ends.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, read would never report the end of the output.
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool ended = false;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(child, SIGKILL);
      ended = true;
      break;
    }
    pollfd wait{ends[0], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A poll that timed out goes back to the deadline check, which kills the child.
    if (ready <= 0) continue;
    const ssize_t got = read(ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit codes are 0 to 255, so -1 is free to mean a timeout, a signal or a failed start.
  if (ended || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace qv::sys
