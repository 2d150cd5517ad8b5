/*
 * Runs a program as a child process and gathers its output, exit state and peak memory. File
 * actions and spawn attributes prepare the child's streams, folder and signals, posix_spawn starts
 * it, and a polling loop waits for its end or kills it at the limit. The output is read only after
 * that. BuiltProgram finds the binaries to run.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/files.h"

extern char** environ;

namespace qv::test {

namespace {

// Reads what is left in the pipe; the little the program says fits in it, so the program could
// finish before this read.
std::string Drain(int fd) {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  return text;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const ProgramOptions& options) {
  ProgramResult result;
  const TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  int pipeEnds[2] = {-1, -1};
  if (options.errorOutput == ErrorOutput::File) {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  } else {
    // Close-on-exec keeps both pipe ends out of the program; the dup2 below gives it a copy as
    // standard error that survives the exec.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return result;
    }
    if (options.errorOutput == ErrorOutput::ClosedPipe) {
      close(pipeEnds[0]);
      pipeEnds[0] = -1;
    }
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  }
  // File actions run in the order they were added: the capture files are opened before the folder
  // changes, and a relative program path is resolved inside the new folder.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored SIGPIPE would be inherited through exec; listing it here, together with the
  // SETSIGDEF flag, restores the default action.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> words = options.launcher;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into words, which must not change until the spawn is done.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // There is no PATH search: the first word, launcher or program, must be a path.
  const int started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While the caller holds the writing end open, Drain would never see the end of the pipe.
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  if (started != 0) {
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    result.Stderr = "cannot start " + words.front();
    return result;
  }

  int status = 0;
  rusage usage{};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.limitSeconds);
  for (;;) {
    // wait4 reports the usage of this child alone and, with WNOHANG, answers 0 while it still
    // runs.
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      result.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.PeakKiB = usage.ru_maxrss;
  // A run killed at the limit keeps ExitCode -1 and Signal 0, so that SIGKILL is not taken for the
  // program's own end.
  if (!result.TimedOut && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  if (!result.TimedOut && WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  result.Stdout = ReadText(outPath);
  if (options.errorOutput == ErrorOutput::File) {
    result.Stderr = ReadText(errPath);
  } else if (pipeEnds[0] >= 0) {
    result.Stderr = Drain(pipeEnds[0]);
    close(pipeEnds[0]);
  }
  return result;
}

std::string BuiltProgram(const std::string& name) {
  const char* copies = std::getenv("QUORVEL_TEST_PROGRAMS");
  if (copies != nullptr && copies[0] != '\0') {
    // The copies lie flat in one folder: "tools/quorvel-inspect" is looked up there as
    // "quorvel-inspect".
    return std::string(copies) + "/" + std::filesystem::path(name).filename().string();
  }
  return std::string(QUORVEL_BINARY_DIR) + "/" + name;
}

std::string CopyQuorvelInto(const std::string& folder) {
  const std::string target = folder + "/quorvel";
  std::filesystem::copy_file(BuiltProgram("quorvel"), target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

}  // namespace qv::test
