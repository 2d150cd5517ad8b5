#include "pages/missing_picture.h"

#include <filesystem>

#include "platform/ascii.h"

namespace qv::pages {
namespace {

namespace fs = std::filesystem;

// The name in the picture's folder that equals its own but for ASCII case; nothing when none.
std::optional<std::string> NameInOtherCase(const fs::path& path) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string wanted = path.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != wanted && EqualsIgnoringAsciiCase(name, wanted)) return name;
  }
  return std::nullopt;
}

}  // namespace

std::string MissingPictureHint(const TPictureRef& ref, const TPageContext& page) {
  if (ref.Kind != TPictureRef::TKind::File) return {};
  if (const std::optional<std::string> other = NameInOtherCase(fs::path(ref.Path))) {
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
