#pragma once

// The command line of quorvel-pages: one table of options gives the parser, the usage lines and
// the help of every command.
#include <optional>
#include <string>
#include <vector>

#include "web/failure.h"

namespace qv::pages {

enum class TCommand { Check, Fix, Sizes };

struct TOptions {
  TCommand Command = TCommand::Check;
  bool DryRun = false;
  bool Verify = false;
  bool OnlyMissing = false;  // add sizes where missing, never change a value
  bool Remote = false;       // measure remote pictures over the network
  bool Offline = false;      // remote pictures from the cache alone
  bool Strict = false;  // report pictures sized by their style attribute only  // fix: each fixed
                        // page laid out in headless Chromium before and after
  // How findings are printed: the compiler style, one JSON object each, or GitHub's workflow
  // commands.
  enum class TFormat { Text, Json, Github, Sarif };
  TFormat Format = TFormat::Text;
  bool FormatGiven = false;               // on the command line (it wins over the configuration)
  std::optional<std::string> ConfigFile;  // --config
  std::optional<std::string> Report;      // --report FILE.html
  // From the configuration: globs over the pages' and the pictures' absolute paths.
  std::vector<std::string> IgnorePages, IgnorePictures;
  bool Decode = false;
  bool Quiet = false;  // no summary, no list of the pages fixed
  std::optional<std::string> Root;
  // --map PREFIX=DIR: URLs that begin with PREFIX are the files under DIR.
  std::vector<std::pair<std::string, std::string>> Maps;
  unsigned Jobs = 1;  // set to the cores unless --jobs says
  std::vector<std::string> Paths;
};

struct TCommandLine {
  enum class TAction { Run, Help, Version };
  TAction Action = TAction::Run;
  TOptions Options;
  bool CommandNamed = false;  // the first argument was a command word
};

enum class TUsageProblem {
  None,
  UnknownCommand,
  UnknownOption,  // also an option the command does not take
  MissingValue,   // --root or --jobs at the end
  BadValue,       // --jobs that is no number from 1 to 9999
  NoPaths,
  StandardInput,  // "-" where the command takes no page on standard input
  NoSuchRoot,     // --root that is no folder
  BadConfig,      // a configuration file that does not read
};
using TUsageFailure = web::TFailure<TUsageProblem>;

// Parses the arguments after the program's name. A problem comes back as the failure, line then
// holds what was read up to it (its command among it).
TUsageFailure ParseCommandLine(const std::vector<std::string>& arguments, TCommandLine& line);

// The usage lines of a command, or of every command; each line ends with "\n".
std::string UsageText(std::optional<TCommand> command);
// --help: the usage lines and every option the command (or any command) takes.
std::string HelpText(std::optional<TCommand> command);
std::string VersionText();

}  // namespace qv::pages
