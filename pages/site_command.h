#pragma once

// `quorvel-pages check ...` and `quorvel-pages fix ...`: every picture element of the pages
// checked against the size the browser shows, findings in the compiler style, fixes written
// atomically.
#include "pages/command_line.h"
#include "pages/streams.h"

namespace qv::pages {

// options.Command is Check or Fix. Answers the exit code.
int RunSiteCommand(const TOptions& options, TStreams streams);

}  // namespace qv::pages
