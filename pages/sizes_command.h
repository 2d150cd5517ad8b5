#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qv::pages {

// `quorvel-pages sizes [--decode] [--jobs N] FILE...`: one JSON object per file, in order, with
// the size a browser shows or the reason it shows nothing; N threads measure (default: the
// cores). Answers the exit code: 0 when every file has a
// size, 1 when any has none, 2 on a usage error (the usage line goes to err).
int RunSizesCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);

// One file's line, without the line end.
std::string SizeLine(const std::string& file, bool decode);

}  // namespace qv::pages
