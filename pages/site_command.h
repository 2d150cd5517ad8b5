#pragma once

// `quorvel-pages [check] ...` and `quorvel-pages fix ...`: every picture element of the pages
// checked against the size the browser shows, findings in the compiler style, fixes written
// atomically.
#include <iostream>
#include <string>
#include <vector>

namespace qv::pages {

struct TStreams {
  std::istream& In;
  std::ostream& Out;
  std::ostream& Err;
  bool ErrIsTerminal = false;  // progress lines only on a terminal
};

// arguments: after the program name, the command word included when given ("check", "fix").
int RunSiteCommand(const std::vector<std::string>& arguments, TStreams streams);

// A unified diff of two versions of a page whose lines only changed inside (no line added or
// removed), with three lines of context.
std::string UnifiedDiff(const std::string& name, std::string_view before, std::string_view after);

}  // namespace qv::pages
