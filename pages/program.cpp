/*
 * Turns the arguments into one command's run and its exit code. A usage error is answered before
 * the action is looked at, and help and version end the run before any options are used. Only the
 * site command goes on to the config file.
 */
#include "pages/program.h"

#include <optional>

#include "pages/command_line.h"
#include "pages/config_file.h"
#include "pages/site_command.h"
#include "pages/sizes_command.h"

namespace qv::pages {

int RunQuorvelPages(const std::vector<std::string>& arguments, TStreams streams) {
  TCommandLine line;
  const TUsageFailure problem = ParseCommandLine(arguments, line);
  // Help and usage lines are of the command named, or of every command when none is.
  const std::optional<TCommand> command =
      line.CommandNamed ? std::optional<TCommand>(line.Options.Command) : std::nullopt;
  if (problem) {
    streams.Err << "quorvel-pages: " << problem.Text << "\n" << UsageText(command);
    return 2;
  }
  switch (line.Action) {
    case TCommandLine::TAction::Help:
      streams.Out << HelpText(command);
      return 0;
    case TCommandLine::TAction::Version:
      streams.Out << VersionText();
      return 0;
    case TCommandLine::TAction::Run:
      break;
  }
  // Sizes leaves before ReadConfig, so a broken config file cannot fail it.
  if (line.Options.Command == TCommand::Sizes) return RunSizesCommand(line.Options, streams);
  TUsageFailure bad;
  if (const std::optional<TConfig> config = ReadConfig(line.Options.ConfigFile, bad)) {
    ApplyConfig(*config, line.Options);
  }
  // No config alone is no error: the run fails only when ReadConfig filled bad.
  if (bad) {
    streams.Err << "quorvel-pages: " << bad.Text << "\n";
    return 2;
  }
  return RunSiteCommand(line.Options, streams);
}

}  // namespace qv::pages
