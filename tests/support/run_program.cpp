/*
 * Starts a program with fork and execv, sends its output to two files in a temporary folder, and
 * polls until it ends or 30 seconds pass. The files are read only after the child has been reaped,
 * so they hold all it wrote. Exit code -1 stands for a run without a normal exit: a failed fork, a
 * signal or the time limit.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/files.h"

namespace qv::test {

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder) {
  const TempDir capture;
  const std::string outPath = capture / "stdout";
  const std::string errPath = capture / "stderr";
  std::vector<char*> argv;
  // execv takes non-const pointers but does not write through them. The list is built before the
  // fork, so the child only has system calls to make.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips the exit handlers and buffered output inherited from the parent. 126 marks
    // failed preparation, 127 a failed execv.
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProgramResult result;
  if (pid < 0) return result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.Stdout = ReadText(outPath);
      result.Stderr = ReadText(errPath);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Stdout = ReadText(outPath);
  result.Stderr = ReadText(errPath);
  return result;
}

std::string CopyQuorvelInto(const std::string& folder) {
  const std::string target = folder + "/quorvel";
  std::filesystem::copy_file(QUORVEL_BINARY_DIR "/quorvel", target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

}  // namespace qv::test
