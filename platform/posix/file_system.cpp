/*
 * Answers questions about paths, folders and the environment with POSIX calls. Failures come back
 * as errno values or empty results, not as exceptions of its own, so errno has to be read before
 * another call can change it. ListFolder relies on PathStatus for entries whose type the folder
 * listing does not settle.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>

namespace qv::sys {
namespace {

TPathKind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return TPathKind::File;
  if (S_ISDIR(info.st_mode)) return TPathKind::Folder;
  return TPathKind::Other;
}

struct TDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

const bool kWindowsPathRules = false;

TPathStatus PathStatus(const std::string& path) {
  TPathStatus status;
  struct stat own {};
  // lstat looks at the link itself, which stat would follow. A missing path, or one that runs
  // through a non-folder, is an answer and not an error: Kind stays Missing and Error 0.
  if (lstat(path.c_str(), &own) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) status.Error = errno;
    return status;
  }
  status.IsLink = S_ISLNK(own.st_mode);
  if (!status.IsLink) {
    status.Kind = KindOf(own);
    return status;
  }
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) {
    // A dangling link leads nowhere.
    if (errno != ENOENT && errno != ENOTDIR) status.Error = errno;
    return status;
  }
  status.Kind = KindOf(target);
  return status;
}

int ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) {
  const std::unique_ptr<DIR, TDirCloser> dir(opendir(folder.c_str()));
  if (!dir) return errno;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // readdir tells its end from an error only by errno, which the stat of an entry may set.
  for (errno = 0; const dirent* entry = readdir(dir.get()); errno = 0) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    TFolderEntry e;
    e.Name = std::string(name);
    e.Hidden = name.starts_with('.');
    // The entry's own type where the file system gives it, else (and for links) a stat.
    if (entry->d_type == DT_REG) {
      e.Kind = TPathKind::File;
    } else if (entry->d_type == DT_DIR) {
      e.Kind = TPathKind::Folder;
    } else {
      // An entry that vanished since it was listed is still added, with the kind Missing.
      const TPathStatus status = PathStatus(prefix + e.Name);
      e.Kind = status.Kind;
      e.IsLink = status.IsLink;
    }
    entries.push_back(std::move(e));
  }
  // The result is taken from errno before dir is closed, so closedir cannot change it. Entries
  // listed before an error stay in the vector.
  return errno;
}

std::optional<std::string> ResolvedPath(const std::string& path) {
  // Given a null buffer, realpath allocates the text with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string CurrentFolder() {
  const std::unique_ptr<char, decltype(&free)> folder(getcwd(nullptr, 0), &free);
  return folder ? std::string(folder.get()) : std::string(".");
}

int CreateFolders(const std::string& path) {
  // Starts at 1 so that a leading '/' does not yield an empty name: "/a/b" creates "/a" at 2 and
  // "/a/b" at 4.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    // EEXIST is passed over even when the name belongs to a file; the stat after the loop then
    // answers ENOTDIR for the path itself.
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::string ErrorMessage(int error) {
  return std::generic_category().message(error);
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace qv::sys
