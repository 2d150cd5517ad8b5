/*
 * Takes paths apart and rebuilds them purely as text. PathRootLength comes first in nearly all of
 * it: the other functions treat the root as a unit and split or scan only what follows. Results of
 * type string_view point into the caller's path, so that text must outlive them. LexicallyNormal
 * and RelativePath share Parts, whose empty parts the first uses to notice a trailing separator
 * and the second throws away.
 */
#include "platform/path_text.h"

#include <vector>

#include "platform/ascii.h"
#include "platform/file_system.h"

namespace qv {
namespace {

char FirstSeparator(std::string_view path, char otherwise) {
  for (const char c : path) {
    if (IsPathSeparator(c)) return c;
  }
  return otherwise;
}

// The loop also runs at rest.size(), so a trailing separator yields a last empty part: "a/b/"
// gives "a", "b" and "", and an empty text gives one empty part.
std::vector<std::string_view> Parts(std::string_view rest) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = at;
    while (end < rest.size() && !IsPathSeparator(rest[end])) ++end;
    parts.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

bool SamePart(std::string_view a, std::string_view b) {
  // Windows names compare without regard to case (ASCII letters; enough for the roots and the
  // usual names, and never wrong the other way).
  return sys::kWindowsPathRules ? EqualsIgnoringAsciiCase(a, b) : a == b;
}

}  // namespace

bool IsPathSeparator(char c) {
  return c == '/' || (sys::kWindowsPathRules && c == '\\');
}

size_t PathRootLength(std::string_view path) {
  if (!sys::kWindowsPathRules) return path.starts_with('/') ? 1 : 0;
  const auto sep = [&](size_t i) { return i < path.size() && IsPathSeparator(path[i]); };
  if (sep(0) && sep(1)) {
    // \\?\C:\..., \\?\UNC\server\share\..., \\server\share\...
    size_t at = 2;
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && sep(3)) {
      at = 4;
      // The drive form has no server and share to skip: the root of "\\?\C:\x" is its first 7
      // characters.
      if (path.size() >= 6 && IsAsciiLetter(path[4]) && path[5] == ':') return sep(6) ? 7 : 6;
      if (EqualsIgnoringAsciiCase(path.substr(4, 3), "unc") && sep(7)) at = 8;
    }
    // Skips server and share, each with the separator after it: in "\\srv\share\x" at goes from 2
    // to 6 to 12. A path that ends early is root as a whole.
    for (int part = 0; part < 2; ++part) {
      while (at < path.size() && !IsPathSeparator(path[at])) ++at;
      if (at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return sep(2) ? 3 : 2;
  return sep(0) ? 1 : 0;
}

bool IsAbsolutePath(std::string_view path) {
  const size_t root = PathRootLength(path);
  // "C:" alone is relative to that drive's current folder; "\\a" to the current drive.
  return root > 0 && IsPathSeparator(path[root - 1]) && (!sys::kWindowsPathRules || root > 1);
}

// For "/a//b" the first loop stops after "/a//" and the second cuts that to "/a"; "/a" gives "/",
// as the root stays. A trailing separator counts as an empty name, so "a/b/" gives "a/b".
std::string_view ParentFolder(std::string_view path) {
  const size_t root = PathRootLength(path);
  size_t end = path.size();
  while (end > root && !IsPathSeparator(path[end - 1])) --end;
  // The separators before the name go too, but not the root's own.
  while (end > root && IsPathSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::string_view FileNameOf(std::string_view path) {
  size_t start = path.size();
  const size_t root = PathRootLength(path);
  while (start > root && !IsPathSeparator(path[start - 1])) --start;
  return path.substr(start);
}

std::string_view ExtensionOf(std::string_view path) {
  const std::string_view name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  // A leading dot starts a name, not an extension, so ".profile" has none; "a.tar.gz" gives ".gz".
  // The name ".." needs its own test because its last dot is at index 1.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  return name.substr(dot);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && !IsPathSeparator(joined.back()) && !name.empty()) {
    char separator = sys::kWindowsPathRules ? '\\' : '/';
    // The last separator found wins, so a folder of mixed style goes on as it ended.
    for (const char c : folder) {
      if (IsPathSeparator(c)) separator = c;
    }
    joined += separator;
  }
  joined += name;
  return joined;
}

std::string LexicallyNormal(std::string_view path) {
  const size_t rootLength = PathRootLength(path);
  const std::string_view root = path.substr(0, rootLength);
  const bool absolute = rootLength > 0;
  const std::string_view rest = path.substr(rootLength);
  std::vector<std::string_view> parts;
  bool trailingSlash = false;
  for (const std::string_view part : Parts(rest)) {
    // Set anew for each part, so only the last one decides: "a/b/.." becomes "a/", because the
    // text named a folder.
    trailingSlash = part.empty() || part == "." || part == "..";
    if (part == "..") {
      // A ".." that was kept cannot be taken away by the next one: "a/../../b" becomes "../b", and
      // "../../a" stays as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
        trailingSlash = false;
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
      trailingSlash = false;
    }
  }
  const char separator = FirstSeparator(path, '/');
  std::string out(root);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += separator;
    out += parts[k];
  }
  if (parts.empty()) return absolute ? out : path.empty() ? "" : ".";
  if (trailingSlash && parts.back() != "..") out += separator;
  return out;
}

std::string WithForwardSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (IsPathSeparator(c)) c = '/';
  }
  return out;
}

std::optional<std::string> RelativePath(std::string_view path, std::string_view folder) {
  const size_t pathRoot = PathRootLength(path), folderRoot = PathRootLength(folder);
  // Separators are unified first, so that on Windows the roots "C:\" and "C:/" count as the same.
  if (!SamePart(WithForwardSlashes(path.substr(0, pathRoot)),
                WithForwardSlashes(folder.substr(0, folderRoot)))) {
    return std::nullopt;
  }
  std::vector<std::string_view> to = Parts(path.substr(pathRoot)),
                                from = Parts(folder.substr(folderRoot));
  std::erase(to, std::string_view());
  std::erase(from, std::string_view());
  size_t common = 0;
  // Compares whole parts, so "/x/ab" and "/x/a" share only "x". From folder "/x/a" to "/x/c" one
  // part is common; the one left in the folder gives "..", then "c" follows.
  while (common < to.size() && common < from.size() && SamePart(to[common], from[common])) {
    ++common;
  }
  std::string out;
  for (size_t k = common; k < from.size(); ++k) out += out.empty() ? ".." : "/..";
  for (size_t k = common; k < to.size(); ++k) {
    if (!out.empty()) out += '/';
    out += to[k];
  }
  return out.empty() ? "." : out;
}

}  // namespace qv
