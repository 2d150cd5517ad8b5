#pragma once

// Pictures are measured once a run, whichever page and thread asks first.
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "pages/picture_ref.h"
#include "pages/remote_fetch.h"
#include "web/browser_size.h"

namespace qv::pages {

class TPictureCache {
 public:
  // remote, when given, measures remote pictures (--remote); without, they are not measured.
  explicit TPictureCache(web::TDepth depth, TRemoteFetcher* remote = nullptr)
      : depth_(depth), remote_(remote) {}
  // The size of the picture a reference names (a data: URL is measured each time).
  web::TBrowserSize Measure(const TPictureRef& ref);

 private:
  web::TDepth depth_;
  TRemoteFetcher* remote_;
  std::mutex mutex_;
  std::map<std::string, std::shared_future<web::TBrowserSize>> sizes_;
};

}  // namespace qv::pages
