#pragma once

#include <string>
#include <vector>

namespace qv::test {

struct ProgramResult {
  int ExitCode = -1;
  std::string Stdout;
  std::string Stderr;
};

// Runs the program with the arguments (argv[1], ...) in the folder, with no standard input, and
// collects its output. Waits at most 30 seconds; a program still running then is killed (exit -1).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder);

// The built quorvel copied into the folder (so that its own path, and the default report, lie
// there); answers the copy's path.
std::string CopyQuorvelInto(const std::string& folder);

}  // namespace qv::test
