#include "platform/file_system.h"

#include "platform/path_text.h"

namespace qv {

std::string AbsolutePath(const std::string& path) {
  if (IsAbsolutePath(path)) return LexicallyNormal(path);
  return LexicallyNormal(JoinPath(sys::CurrentFolder(), path));
}

}  // namespace qv
