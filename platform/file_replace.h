#pragma once

// Replacing a file's bytes so that a reader sees the old file or the new one, never a part: the
// new bytes go to a temporary file beside it (with its permissions), flushed to the disk, which
// then moves over it; the folder is flushed after the move. A descriptor open on the old file goes
// on reading the old bytes.
#include <string>
#include <string_view>

namespace qv {

struct TReplaceOutcome {
  enum class TStep { None, Create, Write, Flush, Move };
  TStep FailedStep = TStep::None;  // None: replaced
  int Error = 0;  // the system's error number (errno on POSIX, GetLastError on Windows)
};

// On a failure the file is as it was and no temporary file is left. path must name the file
// itself, not a link to it (the link would be replaced by a file).
TReplaceOutcome ReplaceFileBytes(const std::string& path, std::string_view bytes);

}  // namespace qv
