#pragma once

// `quorvel-pages sizes [--decode] [--jobs N] FILE...`: one JSON object per file, in order, with
// the size a browser shows or the reason it shows nothing.
#include <string>

#include "pages/command_line.h"
#include "pages/streams.h"

namespace qv::pages {

// Answers the exit code: 0 when every file has a size, 1 when any has none.
int RunSizesCommand(const TOptions& options, TStreams streams);

}  // namespace qv::pages
