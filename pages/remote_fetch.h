#pragma once

// --remote: pictures fetched over http(s) with libcurl, as far as measuring needs them: a Range
// request for the first bytes, the whole picture only when a reader needs more (up to a limit), a
// few requests per host at a time, timeouts for connecting and for the transfer, a bounded number
// of redirects, no scheme but http and https. Answers are kept on disk (the user's cache folder)
// by URL and revalidated with ETag and Last-Modified; offline, only the cache answers.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "web/browser_size.h"

namespace qv::pages {

struct TRemoteLimits {
  size_t PrefixBytes = 64 * 1024;
  size_t MaxBytes = size_t{64} << 20;  // a larger picture is not measured
  long ConnectSeconds = 10;
  long TransferSeconds = 30;
  long MaxRedirects = 5;
  int PerHost = 4;
};

struct TFetched {
  std::string Problem;  // why nothing came ("HTTP 404", "timed out", ...); empty when it did
  std::vector<uint8_t> Bytes;
  bool Whole = false;  // the bytes are the whole picture (else its first bytes)
  std::string ContentType;
};

class TRemoteFetcher {
 public:
  // cacheFolder: where answers are kept (nothing: not kept); offline: only the cache answers.
  TRemoteFetcher(TRemoteLimits limits, std::optional<std::string> cacheFolder, bool offline);
  ~TRemoteFetcher();
  TRemoteFetcher(const TRemoteFetcher&) = delete;
  TRemoteFetcher& operator=(const TRemoteFetcher&) = delete;

  // The picture's first bytes, or the whole picture.
  TFetched Fetch(const std::string& url, bool whole);
  // Measured as the browser would measure the bytes: the first bytes first, the whole picture
  // when the reader needs more.
  web::TBrowserSize Measure(const std::string& url, web::TDepth depth);

 private:
  TFetched Transfer(const std::string& url, bool whole, const std::string& etag,
                    const std::string& modified, bool& notModified);
  void EnterHost(const std::string& host);
  void LeaveHost(const std::string& host);

  TRemoteLimits limits_;
  std::optional<std::string> cacheFolder_;
  bool offline_;
  std::mutex mutex_;
  std::condition_variable hostFree_;
  std::map<std::string, int> busy_;  // requests under way, by host
};

// The user's cache folder for the fetched pictures: $XDG_CACHE_HOME/quorvel-pages, else
// ~/.cache/quorvel-pages.
std::optional<std::string> DefaultCacheFolder();

}  // namespace qv::pages
