#pragma once

#include <string>
#include <vector>

namespace qv::test {

// Where the program's standard error goes: a file that is read back, a pipe (which no file size
// limit touches), or a pipe whose reading end is closed before the program starts.
enum class ErrorOutput { File, Pipe, ClosedPipe };

struct ProgramOptions {
  // Only keeps a hanging program from stalling the suite; a run that reaches it is killed.
  int limitSeconds = 120;
  ErrorOutput errorOutput = ErrorOutput::File;
  // Put in front of the program, e.g. {"/bin/sh", "-c", "ulimit -f 0; exec \"$0\" \"$@\""}.
  std::vector<std::string> launcher;
};

struct ProgramResult {
  int ExitCode = -1;      // -1 unless the program ended by itself
  int Signal = 0;         // the signal that ended it, 0 for none
  bool TimedOut = false;  // killed at the limit: a hang
  std::string Stdout;
  std::string Stderr;
  long PeakKiB = 0;  // peak resident memory of the run
};

// Runs the program with the arguments (argv[1], ...) in the folder, with no standard input and
// the default signal dispositions (a closed pipe raises SIGPIPE, as under an ordinary caller), and
// collects its output.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const ProgramOptions& options = {});

// The path of a program the build made (e.g. "quorvel", "tools/quorvel-inspect"). The variable
// QUORVEL_TEST_PROGRAMS names another folder that holds copies of them: ./dev runs some tests as
// an unprivileged user over such a copy, since the build tree may be unreadable to that user.
std::string BuiltProgram(const std::string& name);

// The built quorvel copied into the folder (so that its own path, and the default report, lie
// there); answers the copy's path.
std::string CopyQuorvelInto(const std::string& folder);

}  // namespace qv::test
