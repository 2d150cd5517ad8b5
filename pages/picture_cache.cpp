#include "pages/picture_cache.h"

#include <optional>

namespace qv::pages {

web::TBrowserSize TPictureCache::Measure(const TPictureRef& ref) {
  if (ref.Kind == TPictureRef::TKind::Data) {
    return web::MeasureForBrowser(
        ref.Bytes, ref.DeclaredSvg ? web::TDeclaredType::Svg : web::TDeclaredType::Other, depth_);
  }
  // The key is the path as ResolvePicture made it, lexically normal (a relative one starts at the
  // run's one current folder), without asking the file system: a picture reached through two
  // links is measured twice, which costs less than resolving every path.
  const bool remote = ref.Kind == TPictureRef::TKind::Remote;
  if (remote && remote_ == nullptr) {
    web::TBrowserSize none;
    none.Refusal = {web::TRefusal::CannotOpen, "remote, not fetched (--remote fetches it)"};
    return none;
  }
  const std::string key = remote ? "\n" + ref.Url : ref.Path;  // no file's path begins so
  // The first to ask measures; the others wait for its answer.
  std::shared_future<web::TBrowserSize> answer;
  std::optional<std::promise<web::TBrowserSize>> mine;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto [it, inserted] = sizes_.try_emplace(key);
    if (inserted) it->second = mine.emplace().get_future().share();
    answer = it->second;
  }
  if (mine) {
    mine->set_value(remote ? remote_->Measure(ref.Url, depth_)
                           : web::MeasureFileForBrowser(ref.Path, depth_));
  }
  return answer.get();
}

}  // namespace qv::pages
