#include "pages/missing_picture.h"

#include <vector>

#include "platform/ascii.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace qv::pages {
namespace {

// The name in the picture's folder that equals its own but for ASCII case; nothing when none.
std::optional<std::string> NameInOtherCase(const std::string& path) {
  const std::string_view parent = ParentFolder(path);
  const std::string_view wanted = FileNameOf(path);
  std::vector<sys::TFolderEntry> entries;
  if (sys::ListFolder(parent.empty() ? std::string(".") : std::string(parent), entries) != 0) {
    return std::nullopt;
  }
  for (const sys::TFolderEntry& entry : entries) {
    if (entry.Name != wanted && EqualsIgnoringAsciiCase(entry.Name, wanted)) return entry.Name;
  }
  return std::nullopt;
}

}  // namespace

std::string MissingPictureHint(const TPictureRef& ref, const TPageContext& page) {
  if (ref.Kind != TPictureRef::TKind::File) return {};
  if (const std::optional<std::string> other = NameInOtherCase(ref.Path)) {
    // Written as the URL was, with the last name changed.
    const size_t slash = ref.Url.find_last_of('/');
    const std::string url =
        (slash == std::string::npos ? std::string() : ref.Url.substr(0, slash + 1)) + *other;
    return " (there is " + url + ": the name differs in case)";
  }
  const bool rootRelative = ref.Url.starts_with("/") && !ref.Url.starts_with("//");
  if (rootRelative && page.RootGuessed) {
    return " (root-relative: looked for it in " + (page.Root.empty() ? "." : page.Root) +
           "; name the site's root with --root)";
  }
  return {};
}

}  // namespace qv::pages
