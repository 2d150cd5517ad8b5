#pragma once

// What the page tool asks of the file system beyond reading and replacing files: what a path
// names, a folder's entries, where links lead, the current folder, new folders, and the system's
// words for an error. Paths are UTF-8 texts on every system (on Windows they reach the system as
// UTF-16, long ones with the "\\?\" prefix). Errors are the system's own numbers.
#include <optional>
#include <string>
#include <vector>

namespace qv::sys {

// Whether paths follow Windows' rules (both slashes, drives, shares; see platform/path_text.h).
extern const bool kWindowsPathRules;

enum class TPathKind { Missing, File, Folder, Other };

struct TPathStatus {
  TPathKind Kind = TPathKind::Missing;  // of what the path leads to, links followed
  bool IsLink = false;  // the path itself is a link (on Windows: a symbolic link or junction)
  int Error = 0;        // why the kind could not be had; 0 when it could, or the path is missing
};
TPathStatus PathStatus(const std::string& path);

struct TFolderEntry {
  std::string Name;
  TPathKind Kind = TPathKind::Other;  // of what the entry leads to
  bool IsLink = false;
  bool Hidden = false;  // a name beginning with '.', or on Windows the hidden attribute
};
// The entries of a folder but "." and "..", in no particular order. Answers 0 or the error.
int ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries);

// The path absolute, with every link resolved; nothing when it does not resolve.
std::optional<std::string> ResolvedPath(const std::string& path);
std::string CurrentFolder();
// Creates the folder and those above it that are missing. Answers 0 or the error.
int CreateFolders(const std::string& path);
// The system's own words for an error number.
std::string ErrorMessage(int error);
// The value of an environment variable, in UTF-8; nothing when it is not set.
std::optional<std::string> EnvironmentValue(const char* name);

}  // namespace qv::sys

namespace qv {

// The path made absolute against the current folder (or the absolute folder given, for callers
// that make many paths absolute: one look at the current folder for all), and lexically normal
// (no link resolved).
std::string AbsolutePath(const std::string& path);
std::string AbsolutePath(const std::string& path, const std::string& currentFolder);

}  // namespace qv
