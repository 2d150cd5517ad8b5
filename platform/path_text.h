#pragma once

// Paths as texts (UTF-8), by the rules of the system the program runs on: '/' separates on
// every system, '\\' too on Windows, where a path may begin with a drive ("C:") or a server and
// share ("\\\\server\\share"). Nothing here asks the file system.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

bool IsPathSeparator(char c);
// How much of the path is its root: "/" on POSIX; "C:", "C:\\", "\\\\server\\share\\" and the
// "\\\\?\\" forms on Windows; 0 for a relative path.
size_t PathRootLength(std::string_view path);
bool IsAbsolutePath(std::string_view path);

// The folder part ("" for a bare name), the name, and the name's extension with its dot.
std::string_view ParentFolder(std::string_view path);
std::string_view FileNameOf(std::string_view path);
std::string_view ExtensionOf(std::string_view path);

// folder + separator + name, with the separator the folder already uses (the native one when it
// uses none); name alone when the folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name);
// The lexically normal form: no empty or "." parts, ".." taking away the part before it (at the
// root, nothing), "." for a relative path that comes to nothing; the root kept as it stands, the
// parts joined by the path's first separator.
std::string LexicallyNormal(std::string_view path);
// The path with '/' for every separator (as CI tools and URLs want paths).
std::string WithForwardSlashes(std::string_view path);
// path relative to folder, both absolute and normal ("a/b" from "/x" for "/x/a/b", "../c"
// from "/x/a" for "/x/c"); nothing when they have different roots.
std::optional<std::string> RelativePath(std::string_view path, std::string_view folder);

}  // namespace qv
