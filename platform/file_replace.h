#pragma once

// Replacing a file's bytes so that a reader sees the old file or the new one, never a part: the
// new bytes go to a temporary file beside it (with its permissions), which then moves over it.
// A descriptor open on the old file goes on reading the old bytes.
#include <string>
#include <string_view>

namespace qv {

// Answers 0, or the system's error number (errno on POSIX, GetLastError on Windows) of the step
// that failed; the file is then as it was and no temporary file is left. path must name the file
// itself, not a link to it (the link would be replaced by a file).
int ReplaceFileBytes(const std::string& path, std::string_view bytes);

}  // namespace qv
