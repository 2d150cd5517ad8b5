#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Splits one command-line text into its words as a Windows start-up hands it over: characters 1 to
// 32 separate words, quotation marks group and are dropped, a leading pair of quotation marks is
// skipped, a NUL ends the text. Answers every word in order, the program name as typed first.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The positional parameters of this run. Parameter 0 is the program's own full path; a parameter
// that does not exist is the empty text.
class TCommandLine {
 public:
  TCommandLine(std::string programPath, std::vector<std::string> parameters)
      : programPath_(std::move(programPath)), parameters_(std::move(parameters)) {}

  // From a Windows command-line text: its first word (the name as typed) is not counted.
  static TCommandLine FromText(std::string programPath, std::string_view commandLine);
  // From the arguments the shell has already split: empty arguments do not count, later ones move
  // up (the counterpart of the rule that an empty quoted parameter is skipped).
  static TCommandLine FromArgv(std::string programPath, int argc, const char* const* argv);

  const std::string& ParamStr(int index) const;
  int ParamCount() const { return static_cast<int>(parameters_.size()); }

 private:
  std::string programPath_;
  std::vector<std::string> parameters_;  // parameters 1, 2, ...
};

// The program's own full path as the system reports it; argv0 when the system does not tell.
std::string ProgramFullPath(const char* argv0);

// The command line of this run as the system hands it over: on Windows the text the process was
// started with (argc and argv unused), elsewhere the arguments (FromArgv).
TCommandLine ProcessCommandLine(int argc, const char* const* argv);

// The arguments of this run as the C runtime splits them, in UTF-8, the program name first: on
// Windows split again from the text the process was started with (argv holds its words in the
// ANSI code page, which loses names outside it), elsewhere argv as it stands.
std::vector<std::string> ProcessArguments(int argc, const char* const* argv);

}  // namespace qv
