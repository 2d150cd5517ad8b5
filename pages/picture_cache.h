#pragma once

// Pictures are measured once a run, whichever page and thread asks first.
#include <future>
#include <map>
#include <mutex>
#include <string>

#include "pages/picture_ref.h"
#include "web/browser_size.h"

namespace qv::pages {

class TPictureCache {
 public:
  explicit TPictureCache(web::TDepth depth) : depth_(depth) {}
  // The size of the picture a reference names (a data: URL is measured each time).
  web::TBrowserSize Measure(const TPictureRef& ref);

 private:
  web::TDepth depth_;
  std::mutex mutex_;
  std::map<std::string, std::shared_future<web::TBrowserSize>> sizes_;
};

}  // namespace qv::pages
