#pragma once

// The front door of quorvel-pages: the command line read once, then the command it names.
#include <string>
#include <vector>

#include "pages/streams.h"

namespace qv::pages {

// arguments: after the program's name. Answers the exit code: 0, 1 for findings (or pictures
// without a size), 2 for a usage error (its text and the command's usage lines on standard
// error) or an I/O error.
int RunQuorvelPages(const std::vector<std::string>& arguments, TStreams streams);

}  // namespace qv::pages
