/*
 * Turns the argument list into a TCommandLine and prints the usage and help texts, all from the
 * two constant tables of commands and options. The parser settles the command first, because each
 * option is then checked against that command's bit, and hands option values to the entry's Take
 * function, which stores them. Checks that need the whole line, such as paths, standard input and
 * folders, come after the loop. The first problem ends parsing and is returned as the failure.
 */
#include "pages/command_line.h"

#include <algorithm>
#include <string_view>

#include "pages/jobs.h"
#include "platform/file_system.h"

namespace qv::pages {
namespace {

// One bit a command, so that a single option entry can belong to several commands and be tested
// with one AND.
constexpr unsigned kCheck = 1, kFix = 2, kSizes = 4, kAll = kCheck | kFix | kSizes;

unsigned Bit(TCommand command) {
  switch (command) {
    case TCommand::Check:
      return kCheck;
    case TCommand::Fix:
      return kFix;
    case TCommand::Sizes:
      return kSizes;
  }
  return kCheck;
}

struct TCommandEntry {
  TCommand Command;
  const char* Name;
  const char* Operands;  // after the options in its usage line
  const char* Summary;
};

// The order counts: EntryOf falls back to the first entry, UnknownCommand suggests the first name
// close enough, and the usage lines follow it.
constexpr TCommandEntry kCommands[] = {
    {TCommand::Check, "check", "PATH...",
     "checks the sizes of the pictures of pages and folders of pages (the default command)"},
    {TCommand::Fix, "fix", "PATH... | -",
     "writes the sizes the pictures need, atomically; - fixes a page on standard input"},
    {TCommand::Sizes, "sizes", "FILE...", "prints the size a browser shows for each picture"},
};

// An option: its names, its value's name (none for a flag), the commands that take it, its help
// and what it sets. Take answers an empty text, or why the value is not taken.
struct TOptionEntry {
  // Compared with the whole name before any '=', so abbreviations such as --dry are unknown
  // options.
  const char* Long;
  // 0 when the option has no short form; the parser tests for that before comparing.
  char Short;
  // A null here makes the option a flag: the parser then refuses a value instead of looking for
  // one.
  const char* Value;
  unsigned Commands;
  const char* Help;
  // A plain function pointer; the lambdas below capture nothing, which lets them convert to it and
  // the table be constexpr.
  std::string (*Take)(TOptions&, const std::string& value);
};

// A new option needs only an entry here: the parser, the usage lines and the help loop over this
// table. Names must be unique, since the parser's search does not stop at the first match.
constexpr TOptionEntry kOptions[] = {
    {"--root", 0, "DIR", kCheck | kFix,
     "where root-relative URLs (/img/a.png) start (default: the folder named, or the page's)",
     [](TOptions& o, const std::string& v) {
       o.Root = v;
       return std::string();
     }},
    {"--map", 0, "PREFIX=DIR", kCheck | kFix,
     "URLs that begin with PREFIX (https://example.com/, //cdn.example.com/img/) are the files "
     "under DIR; repeatable, the longest prefix wins",
     [](TOptions& o, const std::string& v) {
       // The first '=' splits, so "a=b=c" is prefix "a" and folder "b=c". Both sides must be
       // non-empty.
       const size_t equals = v.find('=');
       if (equals == std::string::npos || equals == 0 || equals + 1 == v.size()) {
         return "--map takes PREFIX=DIR, not \"" + v + "\"";
       }
       o.Maps.emplace_back(v.substr(0, equals), v.substr(equals + 1));
       return std::string();
     }},
    {"--jobs", 'j', "N", kAll, "threads that work at once, 1 to 9999 (default: one a core)",
     [](TOptions& o, const std::string& v) {
       const std::optional<unsigned> jobs = ParseJobs(v);
       if (!jobs) return "--jobs takes a number of threads from 1 to 9999, not \"" + v + "\"";
       o.Jobs = *jobs;
       return std::string();
     }},
    {"--format", 0, "FORMAT", kCheck | kFix,
     "text (the compiler style; the default), json (an object a finding), github (workflow "
     "commands) or sarif (one SARIF 2.1.0 log)",
     [](TOptions& o, const std::string& v) {
       // Kept apart from the format itself, so that an explicit "--format text" still beats the
       // configuration's format although it equals the default.
       o.FormatGiven = true;
       if (v == "text") {
         o.Format = TOptions::TFormat::Text;
       } else if (v == "json") {
         o.Format = TOptions::TFormat::Json;
       } else if (v == "github") {
         o.Format = TOptions::TFormat::Github;
       } else if (v == "sarif") {
         o.Format = TOptions::TFormat::Sarif;
       } else {
         return "--format takes text, json, github or sarif, not \"" + v + "\"";
       }
       return std::string();
     }},
    {"--json", 0, nullptr, kCheck | kFix, "the same as --format json",
     [](TOptions& o, const std::string&) {
       o.Format = TOptions::TFormat::Json;
       o.FormatGiven = true;
       return std::string();
     }},
    {"--report", 0, "FILE", kCheck | kFix,
     "writes a page to look at: each finding with its picture, the sizes shown, written and right",
     [](TOptions& o, const std::string& v) {
       o.Report = v;
       return std::string();
     }},
    {"--config", 0, "FILE", kCheck | kFix,
     "the settings (default: quorvel-pages.toml here or in the nearest folder above)",
     [](TOptions& o, const std::string& v) {
       o.ConfigFile = v;
       return std::string();
     }},
    {"--dry-run", 0, nullptr, kFix,
     "writes nothing: the diff of what fix would write on standard output",
     [](TOptions& o, const std::string&) {
       o.DryRun = true;
       return std::string();
     }},
    {"--verify", 0, nullptr, kFix,
     "lays each fixed page out in headless Chromium before and after, and takes back an edit "
     "that moves a box",
     [](TOptions& o, const std::string&) {
       o.Verify = true;
       return std::string();
     }},
    {"--remote", 0, nullptr, kCheck | kFix,
     "measures remote http(s) pictures over the network (kept in the user's cache folder)",
     [](TOptions& o, const std::string&) {
       o.Remote = true;
       return std::string();
     }},
    {"--offline", 0, nullptr, kCheck | kFix,
     "measures remote pictures from the cache alone, with nothing sent over the network",
     [](TOptions& o, const std::string&) {
       // Offline narrows where remote sizes come from, so it switches Remote on too. Giving
       // --remote as well, in either order, leaves Offline set.
       o.Remote = true;
       o.Offline = true;
       return std::string();
     }},
    {"--only-missing", 0, nullptr, kCheck | kFix,
     "adds sizes where they are missing and never changes a value the author wrote",
     [](TOptions& o, const std::string&) {
       o.OnlyMissing = true;
       return std::string();
     }},
    {"--strict", 0, nullptr, kCheck | kFix,
     "reports a picture that only its style attribute sizes (right as it stands otherwise)",
     [](TOptions& o, const std::string&) {
       o.Strict = true;
       return std::string();
     }},
    {"--decode", 0, nullptr, kAll,
     "decodes every picture once more and says whether all pixels came",
     [](TOptions& o, const std::string&) {
       o.Decode = true;
       return std::string();
     }},
    {"--quiet", 'q', nullptr, kCheck | kFix, "no summary line and no list of the pages fixed",
     [](TOptions& o, const std::string&) {
       o.Quiet = true;
       return std::string();
     }},
};

const TCommandEntry& EntryOf(TCommand command) {
  for (const TCommandEntry& entry : kCommands) {
    if (entry.Command == command) return entry;
  }
  return kCommands[0];
}

// Edits (insertions, removals, changes) that turn a into b, for suggesting a command.
size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: after round i, row[j] is the distance between the
  // first i characters of a and the first j of b. Row 0 is j insertions.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left would be overwritten by this row, so it is carried in a
    // variable of its own.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      // The cheapest of removing a's character, inserting b's, or keeping or changing it. "chek"
      // to "check" costs one insertion, so 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A first argument that names no file and reads as a word is taken for a command mistyped, not
// for a missing page: "chek" is one, "chek.html" or "site/chek" are paths.
bool LooksLikeCommand(const std::string& argument) {
  if (argument.empty() || argument.find_first_of("./\\:") != std::string::npos) return false;
  // Something that exists under this name is a path after all, so a folder called "site" is not
  // mistaken for a mistyped command.
  return sys::PathStatus(argument).Kind == sys::TPathKind::Missing;
}

TUsageFailure UnknownCommand(const std::string& word) {
  for (const TCommandEntry& entry : kCommands) {
    // Two edits at most: "sise" is 2 from "sizes" (one change, one insertion) but 3 from "fix", so
    // "sizes" is suggested.
    if (EditDistance(word, entry.Name) <= 2) {
      return {TUsageProblem::UnknownCommand,
              "unknown command \"" + word + "\": did you mean \"" + entry.Name + "\"?"};
    }
  }
  return {TUsageProblem::UnknownCommand,
          "\"" + word + "\" is no command, file or folder (the commands: check, fix, sizes)"};
}

}  // namespace

TUsageFailure ParseCommandLine(const std::vector<std::string>& arguments, TCommandLine& line) {
  // Clears whatever an earlier parse left in the caller's object, since the options below append
  // to vectors and set flags without resetting them.
  line = {};
  line.Options.Jobs = DefaultJobs();
  TOptions& options = line.Options;
  size_t k = 0;
  bool& commandNamed = line.CommandNamed;
  if (!arguments.empty()) {
    // A command word counts only as the first argument. Later the same word is a path, so "check
    // fix" checks something called "fix".
    for (const TCommandEntry& entry : kCommands) {
      if (arguments[0] == entry.Name) {
        options.Command = entry.Command;
        commandNamed = true;
        k = 1;
      }
    }
    // Only a first argument that could be a path is tested for a typo; options and "-" go on to
    // the loop, with Check as the command.
    if (!commandNamed && arguments[0] != "-" && !arguments[0].starts_with("-") &&
        LooksLikeCommand(arguments[0])) {
      return UnknownCommand(arguments[0]);
    }
  }
  const unsigned command = Bit(options.Command);
  bool optionsEnd = false;
  for (; k < arguments.size(); ++k) {
    const std::string& a = arguments[k];
    // A lone "-" stands for standard input and is kept as a path. After "--" even "-a.html" is a
    // path.
    if (optionsEnd || a == "-" || !a.starts_with("-")) {
      options.Paths.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    // Returns at once, so the missing paths and anything later on the line do not matter; a
    // problem earlier on the line still wins.
    if (a == "--help" || a == "-h") {
      line.Action = TCommandLine::TAction::Help;
      return {};
    }
    if (a == "--version") {
      line.Action = TCommandLine::TAction::Version;
      return {};
    }
    // --name, --name=VALUE, -x, -x VALUE, -xVALUE.
    const bool longForm = a.starts_with("--");
    // Only long options split at '='. For "-j=4" the value handed to Take is "=4".
    const size_t equals = longForm ? a.find('=') : std::string::npos;
    // Without '=' the position is npos and substr keeps the whole argument. The short form is the
    // dash and one letter; a[1] exists because "-" alone was taken as a path above.
    const std::string name = longForm ? a.substr(0, equals) : a.substr(0, 2);
    const TOptionEntry* option = nullptr;
    for (const TOptionEntry& entry : kOptions) {
      if (longForm ? name == entry.Long : (entry.Short != 0 && a[1] == entry.Short))
        option = &entry;
    }
    // The message tells an option nobody takes from one that belongs to another command.
    if (option == nullptr || (option->Commands & command) == 0) {
      const std::string which =
          option == nullptr ? "unknown option " + name
                            : name + " is not an option of " + EntryOf(options.Command).Name;
      return {TUsageProblem::UnknownOption, which};
    }
    std::string value;
    // The value comes from "--jobs=4", "-j4" or the next argument, in that order. The next
    // argument is taken even if it begins with '-', and ++k keeps it from being read again as a
    // path or option.
    if (option->Value != nullptr) {
      if (equals != std::string::npos) {
        value = a.substr(equals + 1);
      } else if (!longForm && a.size() > 2) {
        value = a.substr(2);
      } else if (k + 1 < arguments.size()) {
        value = arguments[++k];
      } else {
        return {TUsageProblem::MissingValue,
                std::string(option->Long) + " needs a value (" + option->Value + ")"};
      }
    } else if (equals != std::string::npos || (!longForm && a.size() > 2)) {
      // Short flags cannot be bundled: "-qx" ends here rather than being read as -q and -x.
      return {TUsageProblem::UnknownOption, std::string(option->Long) + " takes no value"};
    }
    if (const std::string why = option->Take(options, value); !why.empty()) {
      return {TUsageProblem::BadValue, why};
    }
  }
  if (options.Paths.empty()) {
    return {TUsageProblem::NoPaths,
            std::string("no ") + (options.Command == TCommand::Sizes ? "file" : "page") + " named"};
  }
  const bool standardInput =
      std::find(options.Paths.begin(), options.Paths.end(), "-") != options.Paths.end();
  // Standard input cannot be mixed with other paths, nor can fix take it with --dry-run. The sizes
  // command skips this test.
  if (standardInput && options.Command != TCommand::Sizes &&
      (options.Paths.size() != 1 || (options.Command == TCommand::Fix && options.DryRun))) {
    return {TUsageProblem::StandardInput,
            "- (a page on standard input) goes alone, with check, or with fix without --dry-run"};
  }
  // Folders are tested once the whole line has parsed, so a syntax problem is reported first. Root
  // and Maps hold only command-line values at this point.
  if (options.Root) {
    if (sys::PathStatus(*options.Root).Kind != sys::TPathKind::Folder) {
      return {TUsageProblem::NoSuchRoot, "--root " + *options.Root + ": no such folder"};
    }
  }
  for (const auto& [prefix, folder] : options.Maps) {
    if (sys::PathStatus(folder).Kind != sys::TPathKind::Folder) {
      return {TUsageProblem::NoSuchRoot, "--map " + prefix + "=" + folder + ": no such folder"};
    }
  }
  return {};
}

std::string UsageText(std::optional<TCommand> command) {
  std::string text;
  bool first = true;
  for (const TCommandEntry& entry : kCommands) {
    if (command && entry.Command != *command) continue;
    // Later lines are indented by the seven characters of "usage: ", so that the commands line up.
    text += first ? "usage: " : "       ";
    first = false;
    text += std::string("quorvel-pages ") + entry.Name;
    for (const TOptionEntry& option : kOptions) {
      if ((option.Commands & Bit(entry.Command)) == 0) continue;
      text += std::string(" [") + option.Long;
      if (option.Value != nullptr) text += std::string(" ") + option.Value;
      text += "]";
    }
    text += std::string(" ") + entry.Operands + "\n";
  }
  return text;
}

std::string HelpText(std::optional<TCommand> command) {
  std::string text = UsageText(command) + "\n";
  for (const TCommandEntry& entry : kCommands) {
    if (!command || entry.Command == *command) {
      text += std::string("  ") + entry.Name + ": " + entry.Summary + "\n";
    }
  }
  text += "\noptions:\n";
  const auto optionLine = [&text](std::string names, const char* help) {
    // Pads the names to 20 characters, or by two spaces when they are longer: "-j, --jobs N" has
    // 12 and gets 8 spaces, while 19 would become 21. The help text thus never touches the names.
    names.resize(std::max<size_t>(names.size() + 2, 20), ' ');
    text += "  " + names + help + "\n";
  };
  // Without a command the mask holds every bit, so an option appears if at least one command takes
  // it.
  const unsigned commands = command ? Bit(*command) : kAll;
  for (const TOptionEntry& option : kOptions) {
    if ((option.Commands & commands) == 0) continue;
    std::string names = option.Short != 0 ? std::string("-") + option.Short + ", " : "";
    names += option.Long;
    if (option.Value != nullptr) names += std::string(" ") + option.Value;
    optionLine(names, option.Help);
  }
  // The parser handles these two itself, outside kOptions, so they have to be listed by hand.
  optionLine("-h, --help", "this text");
  optionLine("--version", "the version");
  text +=
      "\nexit status: 0 all right, 1 findings (or pictures without a size), 2 usage or I/O "
      "errors\nthe whole manual: man quorvel-pages\n";
  return text;
}

std::string VersionText() {
  return std::string("quorvel-pages ") + QUORVEL_VERSION + "\n";
}

}  // namespace qv::pages
