/*
 * Makes paths absolute and lexically normal; the system is asked for the current folder only when
 * the path is relative.
 */
#include "platform/file_system.h"

#include "platform/path_text.h"

namespace qv {

std::string AbsolutePath(const std::string& path) {
  return IsAbsolutePath(path) ? LexicallyNormal(path) : AbsolutePath(path, sys::CurrentFolder());
}

std::string AbsolutePath(const std::string& path, const std::string& currentFolder) {
  return LexicallyNormal(IsAbsolutePath(path) ? path : JoinPath(currentFolder, path));
}

}  // namespace qv
