/*
 * Answers questions about paths, lists and creates folders, and words system errors, all through
 * Win32 calls. Paths come in as narrow strings, go through win32::SystemPath to the system and
 * come back through win32::Utf8. ListFolder and CreateFolders return 0 or a system error code, and
 * both lean on PathStatus, which follows links to find what a path leads to. A path with nothing
 * behind it is no error to PathStatus: it leaves Error and Kind as they were constructed.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <memory>
#include "platform/win32/wide.h"

namespace qv::sys {
namespace {

// A malformed name or an unreachable server counts as "nothing there", just like an absent file,
// so StatusOf does not report these as errors.
bool Missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// Symbolic links and junctions, the reparse points that stand for another name; others (a
// cloud file's placeholder, a deduplicated file) are what they hold.
bool IsNameSurrogate(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

TPathKind KindOfAttributes(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TPathKind::Folder : TPathKind::File;
}

struct THandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using THandle = std::unique_ptr<void, THandleCloser>;

// The path opened with links followed (a folder too), for what it leads to.
THandle OpenFollowing(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Asking for attributes only,
  // with full sharing, keeps the open from clashing with programs that use the file.
  const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // CreateFileW fails with INVALID_HANDLE_VALUE, which unique_ptr would take for a live handle and
  // close; as nullptr it tests false and is left alone.
  return THandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Looks at the path itself first, and opens the target only for a reparse point, so a plain file
// or folder costs a single call.
TPathStatus StatusOf(const std::wstring& path) {
  TPathStatus status;
  WIN32_FIND_DATAW own{};
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (!Missing(error)) status.Error = static_cast<int>(error);
    return status;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    status.Kind = KindOfAttributes(attributes);
    return status;
  }
  // The attributes tell that there is a reparse point but not which kind; the find data carries
  // its tag in dwReserved0.
  const HANDLE find = FindFirstFileW(path.c_str(), &own);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    status.IsLink = IsNameSurrogate(attributes, own.dwReserved0);
  }
  const THandle target = OpenFollowing(path);
  BY_HANDLE_FILE_INFORMATION info{};
  // A link whose target is gone ends here with IsLink set, Kind untouched and no Error, since the
  // failed open counts as Missing.
  if (!target || !GetFileInformationByHandle(target.get(), &info)) {
    const DWORD error = GetLastError();
    if (!Missing(error)) status.Error = static_cast<int>(error);
    return status;
  }
  status.Kind = KindOfAttributes(info.dwFileAttributes);
  return status;
}

// System messages end in a full stop and a line break, which would sit badly before the "(error
// 5)" that ErrorMessage appends: "Access is denied.\r\n" becomes "Access is denied".
std::string Trimmed(std::string text) {
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

const bool kWindowsPathRules = true;

TPathStatus PathStatus(const std::string& path) {
  return StatusOf(win32::SystemPath(path));
}

int ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) {
  // A separator is added only where one is needed: "pics" searches "pics\*", "C:\" searches
  // "C:\*", and "C:" searches "C:*". An empty folder searches "*".
  const std::string prefix = folder.empty() ? std::string()
                             : folder.back() == '/' || folder.back() == '\\' || folder.back() == ':'
                                 ? folder
                                 : folder + "\\";
  WIN32_FIND_DATAW found{};
  const HANDLE find =
      FindFirstFileExW(win32::SystemPath(prefix + "*").c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A drive's root has no "." entry, so an empty one matches nothing at all; that is an empty
    // list, not a failure.
    return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(error);
  }
  do {
    const std::wstring_view wide = found.cFileName;
    // In a do-while loop, continue goes on to the condition, so FindNextFileW still moves to the
    // next entry.
    if (wide == L"." || wide == L"..") continue;
    TFolderEntry e;
    e.Name = win32::Utf8(wide);
    e.Hidden = e.Name.starts_with('.') || (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    e.IsLink = IsNameSurrogate(found.dwFileAttributes, found.dwReserved0);
    // The find data describes the link, not its target. The second lookup makes a link to a folder
    // count as a folder.
    e.Kind = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                 ? PathStatus(prefix + e.Name).Kind
                 : KindOfAttributes(found.dwFileAttributes);
    entries.push_back(std::move(e));
  } while (FindNextFileW(find, &found));
  // Read before FindClose, which may change the last error. After a failure midway, the entries
  // found so far stay in the list.
  const DWORD error = GetLastError();
  FindClose(find);
  return error == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(error);
}

std::optional<std::string> ResolvedPath(const std::string& path) {
  const THandle file = OpenFollowing(win32::SystemPath(path));
  if (!file) return std::nullopt;
  // Asked without a buffer, the call counts the terminating NUL; with one that fits, it does not.
  // For a path of 10 characters n is 11 and written is 10, so written >= n means that the path
  // grew between the calls.
  const DWORD n = GetFinalPathNameByHandleW(file.get(), nullptr, 0, VOLUME_NAME_DOS);
  if (n == 0) return std::nullopt;
  std::wstring wide(n, L'\0');
  const DWORD written = GetFinalPathNameByHandleW(file.get(), wide.data(), n, VOLUME_NAME_DOS);
  if (written == 0 || written >= n) return std::nullopt;
  wide.resize(written);
  // The system answers in the "\\?\" form; the usual one is what users read and type.
  if (wide.starts_with(L"\\\\?\\UNC\\")) {
    // Drops the 8 characters of the prefix and puts the two leading backslashes back:
    // "\\?\UNC\srv\pics" becomes "\\srv\pics".
    wide = L"\\\\" + wide.substr(8);
  } else if (wide.starts_with(L"\\\\?\\") && wide.size() < MAX_PATH) {
    // "\\?\C:\a" becomes "C:\a". A path of MAX_PATH characters or more keeps its prefix, without
    // which many system calls refuse that length.
    wide = wide.substr(4);
  }
  return win32::Utf8(wide);
}

std::string CurrentFolder() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return ".";
  std::wstring wide(n, L'\0');
  const DWORD written = GetCurrentDirectoryW(n, wide.data());
  if (written == 0 || written >= n) return ".";
  wide.resize(written);
  return win32::Utf8(wide);
}

// Creates each leading part in turn: "C:\a\b" skips "C:", then creates "C:\a" and "C:\a\b". The
// loop runs up to at == path.size() so that the last part is created without a closing separator.
int CreateFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/' && path[at] != '\\') continue;
    const std::string part = path.substr(0, at);
    if (part.ends_with(':') || part.ends_with("\\\\") || part == "\\") continue;
    if (!CreateDirectoryW(win32::SystemPath(part).c_str(), nullptr)) {
      const DWORD error = GetLastError();
      // A drive, a share or an existing folder: on to the next part.
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED &&
          error != ERROR_INVALID_NAME && error != ERROR_BAD_NETPATH) {
        return static_cast<int>(error);
      }
    }
  }
  // The loop passes over several errors, so only this check tells whether the folder is there. A
  // file of that name, or a part that was denied and is still absent, ends as
  // ERROR_PATH_NOT_FOUND.
  const TPathStatus status = PathStatus(path);
  if (status.Kind == TPathKind::Folder) return 0;
  return status.Error != 0 ? status.Error : static_cast<int>(ERROR_PATH_NOT_FOUND);
}

std::string ErrorMessage(int error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "system error " + std::to_string(error);
  const std::string message = Trimmed(win32::Utf8(std::wstring_view(text, n)));
  LocalFree(text);
  return message + " (error " + std::to_string(error) + ")";
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wideName = win32::Wide(name);
  const DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  // The count includes the NUL, so a variable that is set but empty gives 1 and comes back as an
  // empty string; 0 means that it is not set.
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), n);
  if (written >= n) return std::nullopt;
  value.resize(written);
  return win32::Utf8(value);
}

}  // namespace qv::sys
