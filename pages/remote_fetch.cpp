/*
 * Measures pictures on http and https servers, fetching as few bytes as the answer allows. Measure
 * asks Fetch for the first bytes of a picture and for the whole when those do not settle its size;
 * Fetch weighs the cache folder against the network, and Transfer does one libcurl request and
 * stores its answer. Threads may share a fetcher: the count of transfers per host is kept under a
 * mutex, and each transfer has a libcurl handle of its own. Problems travel as text and end up as
 * the refusal of the size.
 */
#include "pages/remote_fetch.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "platform/ascii.h"
#include "platform/file_replace.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/shared_library.h"
#include "web/sniff.h"

namespace qv::pages {
namespace {

// libcurl's functions. On Linux the library is loaded at the first --remote run
// (QUORVEL_LIBCURL_SONAME, as the build found it), so that other runs do not pay at their start
// for the libraries it brings along; the Windows build links it.
struct TCurlFunctions {
  decltype(&curl_global_init) GlobalInit = nullptr;
  decltype(&curl_global_cleanup) GlobalCleanup = nullptr;
  decltype(&curl_easy_init) EasyInit = nullptr;
  decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&curl_easy_setopt) EasySetopt = nullptr;
  decltype(&curl_easy_perform) EasyPerform = nullptr;
  decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&curl_slist_append) SlistAppend = nullptr;
  decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
  // Keeps the library loaded as long as the pointers above are in use; null where libcurl is
  // linked.
  std::unique_ptr<sys::TSharedLibrary> Library;
};

// nullptr when the system has no libcurl.
const TCurlFunctions* Curl() {
  // A static local is set up once, even when several threads ask first together. A failed load is
  // remembered too and not tried again.
  static const std::unique_ptr<TCurlFunctions> loaded = [] {
    auto f = std::make_unique<TCurlFunctions>();
#ifdef QUORVEL_LIBCURL_SONAME
    f->Library = sys::TSharedLibrary::Open(QUORVEL_LIBCURL_SONAME);
    if (!f->Library) return std::unique_ptr<TCurlFunctions>();
    const sys::TSharedLibrary& lib = *f->Library;
    // One missing function discards the whole table, so callers check Curl() for null once and not
    // each pointer.
    const bool all = sys::Resolve(lib, "curl_global_init", f->GlobalInit) &&
                     sys::Resolve(lib, "curl_global_cleanup", f->GlobalCleanup) &&
                     sys::Resolve(lib, "curl_easy_init", f->EasyInit) &&
                     sys::Resolve(lib, "curl_easy_cleanup", f->EasyCleanup) &&
                     sys::Resolve(lib, "curl_easy_setopt", f->EasySetopt) &&
                     sys::Resolve(lib, "curl_easy_perform", f->EasyPerform) &&
                     sys::Resolve(lib, "curl_easy_getinfo", f->EasyGetinfo) &&
                     sys::Resolve(lib, "curl_slist_append", f->SlistAppend) &&
                     sys::Resolve(lib, "curl_slist_free_all", f->SlistFreeAll);
    if (!all) return std::unique_ptr<TCurlFunctions>();
#else
    *f = {&curl_global_init,    &curl_global_cleanup,
          &curl_easy_init,      &curl_easy_cleanup,
          &curl_easy_setopt,    &curl_easy_perform,
          &curl_easy_getinfo,   &curl_slist_append,
          &curl_slist_free_all, nullptr};
#endif
    return f;
  }();
  return loaded.get();
}

// unique_ptr calls these for non-null pointers only, and such a pointer came from the loaded
// table, so Curl() is not null here.
struct TCurlFree {
  void operator()(CURL* c) const { Curl()->EasyCleanup(c); }
  void operator()(curl_slist* list) const { Curl()->SlistFreeAll(list); }
};
using TCurl = std::unique_ptr<CURL, TCurlFree>;
using THeaders = std::unique_ptr<curl_slist, TCurlFree>;

// What a transfer collects: the body up to its limit, and the headers measuring needs.
struct TTransfer {
  std::vector<uint8_t> Body;
  size_t Limit = 0;
  bool Cut = false;  // the body went past the limit and was cut there
  // ContentType is kept in lower case for comparing; the others stay as sent, since the validators
  // go back to the server letter for letter.
  std::string Etag, Modified, ContentType, ContentRange;
};

// Takes what fits below Limit. With a limit of 100, 90 bytes held and 30 arriving, room is 10: ten
// are kept, Cut is set, and the 0 returned makes libcurl stop with CURLE_WRITE_ERROR, which
// Transfer expects. A piece that fills the room exactly is no cut.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const size_t bytes = size * count;
  const size_t room = t.Limit - std::min(t.Limit, t.Body.size());
  t.Body.insert(t.Body.end(), data, data + std::min(bytes, room));
  if (bytes > room) {
    t.Cut = true;
    return 0;  // ends the transfer: enough is here
  }
  return bytes;
}

// libcurl hands over one header line a call, line end included, which the trimming removes. The
// full length must be returned, as any other number aborts the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const std::string_view line(data, size * count);
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    const std::string name = AsciiLowered(line.substr(0, colon));
    const std::string value(AsciiTrimmed(line.substr(colon + 1)));
    if (name == "etag") t.Etag = value;
    if (name == "last-modified") t.Modified = value;
    if (name == "content-type") t.ContentType = AsciiLowered(value);
    if (name == "content-range") t.ContentRange = value;
  } else if (line.starts_with("HTTP/")) {
    // A new response after a redirect: its headers alone count.
    t.Etag.clear();
    t.Modified.clear();
    t.ContentType.clear();
    t.ContentRange.clear();
  }
  return size * count;
}

// The key for the limit per host, port included: Example.com:8080 gives "example.com:8080". A URL
// without "//" is its own key.
std::string HostOf(std::string_view url) {
  const size_t start = url.find("//");
  if (start == std::string_view::npos) return std::string(url);
  const size_t end = url.find_first_of("/?#", start + 2);
  return AsciiLowered(
      url.substr(start + 2, end == std::string_view::npos ? url.npos : end - start - 2));
}

// A file name of the URL for the cache: FNV-1a of the URL and the kind of answer.
std::string CacheKey(const std::string& url, bool whole) {
  uint64_t hash = 1469598103934665603ull;
  // The added newline gives the first bytes and the whole body of one URL separate cache entries.
  for (const char c : url + (whole ? "\n" : "")) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Sixteen hex digits, the highest four bits first. Two URLs may share a key, which is why
  // ReadCached compares the URL kept in the record.
  for (int shift = 60; shift >= 0; shift -= 4) key += kHex[(hash >> shift) & 15];
  return key;
}

// One cache entry. All but Bytes goes into the ".meta" file, a line each, in the order URL, ETag,
// Last-Modified, "whole" or "first", content type.
struct TCached {
  std::string Url, Etag, Modified, ContentType;
  bool Whole = false;
  std::vector<uint8_t> Bytes;
};

// The cached record and bytes of the URL; nothing when the cache has no whole record of it.
std::optional<TCached> ReadCached(const std::string& folder, const std::string& key,
                                  const std::string& url, size_t maxBytes) {
  std::string record;
  constexpr size_t kMaxRecordBytes = 64 * 1024;
  if (ReadWholeFile(JoinPath(folder, key + ".meta"), kMaxRecordBytes, record) != 0) {
    return std::nullopt;
  }
  std::istringstream meta(record);
  TCached c;
  std::string whole;
  // The order must match WriteCached. A missing validator is an empty line, which still reads; a
  // record of another URL under the same key counts as no entry.
  if (!std::getline(meta, c.Url) || c.Url != url || !std::getline(meta, c.Etag) ||
      !std::getline(meta, c.Modified) || !std::getline(meta, whole) ||
      !std::getline(meta, c.ContentType)) {
    return std::nullopt;
  }
  c.Whole = whole == "whole";
  std::string bytes;
  // A copy larger than the present limit is passed over, as if it were not cached.
  if (ReadWholeFile(JoinPath(folder, key + ".bytes"), maxBytes, bytes) != 0 ||
      bytes.size() > maxBytes) {
    return std::nullopt;
  }
  c.Bytes.assign(bytes.begin(), bytes.end());
  return c;
}

void WriteCached(const std::string& folder, const std::string& key, const TCached& c) {
  if (sys::CreateFolders(folder) != 0) return;  // no cache is no failure
  // Bytes first, then the record that names them, each replaced in one step.
  const std::string meta = c.Url + "\n" + c.Etag + "\n" + c.Modified + "\n" +
                           (c.Whole ? "whole" : "first") + "\n" + c.ContentType + "\n";
  const std::string_view bytes(reinterpret_cast<const char*>(c.Bytes.data()), c.Bytes.size());
  // Without the bytes in place no new record is written, so a record does not announce bytes that
  // could not be stored.
  if (ReplaceFileBytes(JoinPath(folder, key + ".bytes"), bytes).FailedStep ==
      TReplaceOutcome::TStep::None) {
    ReplaceFileBytes(JoinPath(folder, key + ".meta"), meta);
  }
}

std::string Problem(CURLcode code, bool redirected) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "no answer in time";
    case CURLE_TOO_MANY_REDIRECTS:
      return "too many redirects";
    // libcurl gives the same code for the URL itself and for a redirect's target; the redirect
    // count tells them apart.
    case CURLE_UNSUPPORTED_PROTOCOL:
      return redirected ? "a redirect to a scheme other than http or https"
                        : "a scheme other than http or https";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "the host is not known";
    case CURLE_COULDNT_CONNECT:
      return "the server cannot be reached";
    case CURLE_PARTIAL_FILE:
      return "the answer ends before its announced length";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_RECV_ERROR:
      return "the server's answer does not read (more than it said, or broken)";
    default:
      return "the transfer fails (libcurl code " + std::to_string(static_cast<int>(code)) + ")";
  }
}

}  // namespace

// The first variable set decides, an empty one counting as unset. Windows without LOCALAPPDATA
// goes on to the other two; with none of them there is no folder to name.
std::optional<std::string> DefaultCacheFolder() {
  const auto set = [](const char* name) {
    std::optional<std::string> value = sys::EnvironmentValue(name);
    return value && !value->empty() ? value : std::nullopt;
  };
  // Windows keeps a user's caches in the local application data.
  if (sys::kWindowsPathRules) {
    if (const std::optional<std::string> local = set("LOCALAPPDATA")) {
      return JoinPath(*local, "quorvel-pages");
    }
  }
  if (const std::optional<std::string> xdg = set("XDG_CACHE_HOME")) {
    return JoinPath(*xdg, "quorvel-pages");
  }
  if (const std::optional<std::string> home = set("HOME")) {
    return JoinPath(JoinPath(*home, ".cache"), "quorvel-pages");
  }
  return std::nullopt;
}

// libcurl's global setup has to come before the transfers, so it is done here, and the destructor
// undoes it once. A fetcher without libcurl can still be made: it answers from the cache when
// offline, and Transfer reports the missing library.
TRemoteFetcher::TRemoteFetcher(TRemoteLimits limits, std::optional<std::string> cacheFolder,
                               bool offline)
    : limits_(limits), cacheFolder_(std::move(cacheFolder)), offline_(offline) {
  if (Curl() != nullptr) Curl()->GlobalInit(CURL_GLOBAL_DEFAULT);
}

TRemoteFetcher::~TRemoteFetcher() {
  if (Curl() != nullptr) Curl()->GlobalCleanup();
}

// Waits until the host has a free place and takes it. Looking and counting happen under one lock,
// so two threads cannot take the same last place. Each call needs a LeaveHost with the same host,
// or the place stays taken and later callers may wait forever.
void TRemoteFetcher::EnterHost(const std::string& host) {
  std::unique_lock<std::mutex> lock(mutex_);
  hostFree_.wait(lock, [&] { return busy_[host] < limits_.PerHost; });
  ++busy_[host];
}

void TRemoteFetcher::LeaveHost(const std::string& host) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    --busy_[host];
  }
  // Waiters for all hosts share one condition variable. Waking a single one could pick a thread
  // waiting for another host, which would sleep again while the freed place went unused.
  hostFree_.notify_all();
}

// One request from start to end. Non-empty validators make it conditional, and notModified reports
// a 304, whose result is empty and not to be used as a picture.
TFetched TRemoteFetcher::Transfer(const std::string& url, bool whole, const std::string& etag,
                                  const std::string& modified, bool& notModified) {
  notModified = false;
  const TCurlFunctions* lib = Curl();
  if (lib == nullptr) return {"libcurl is not installed", {}, false, {}};
  const TCurl curl(lib->EasyInit());
  if (curl == nullptr) return {"no memory for libcurl", {}, false, {}};
  TTransfer t;
  t.Limit = whole ? limits_.MaxBytes : limits_.PrefixBytes;
  CURL* c = curl.get();
  lib->EasySetopt(c, CURLOPT_URL, url.c_str());
  lib->EasySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed by libcurl itself, so their schemes need a limit of their own.
  lib->EasySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->EasySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  lib->EasySetopt(c, CURLOPT_MAXREDIRS, limits_.MaxRedirects);
  lib->EasySetopt(c, CURLOPT_CONNECTTIMEOUT, limits_.ConnectSeconds);
  lib->EasySetopt(c, CURLOPT_TIMEOUT, limits_.TransferSeconds);
  // Keeps libcurl from using signals for its timeouts, which does not go with several threads.
  lib->EasySetopt(c, CURLOPT_NOSIGNAL, 1L);
  lib->EasySetopt(c, CURLOPT_USERAGENT, "quorvel-pages");
  lib->EasySetopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  lib->EasySetopt(c, CURLOPT_WRITEDATA, &t);
  lib->EasySetopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  lib->EasySetopt(c, CURLOPT_HEADERDATA, &t);
  // Both ends of a range count: for 1000 bytes it is "0-999". PrefixBytes must be at least 1. A
  // server may ignore the range and send everything, and then OnBody's limit does the cutting.
  const std::string range = "0-" + std::to_string(limits_.PrefixBytes - 1);
  if (!whole) lib->EasySetopt(c, CURLOPT_RANGE, range.c_str());
  curl_slist* list = nullptr;
  if (!etag.empty()) list = lib->SlistAppend(list, ("If-None-Match: " + etag).c_str());
  if (!modified.empty()) list = lib->SlistAppend(list, ("If-Modified-Since: " + modified).c_str());
  // libcurl keeps the pointer and does not copy the list, so its owner must live until the
  // transfer is over.
  const THeaders headers(list);
  if (list != nullptr) lib->EasySetopt(c, CURLOPT_HTTPHEADER, list);
  const std::string host = HostOf(url);
  // The place is held during the transfer alone, not while the answer is stored. Redirects to
  // another host still count against the host of the first URL.
  EnterHost(host);
  const CURLcode code = lib->EasyPerform(c);
  LeaveHost(host);
  long status = 0, redirects = 0;
  lib->EasyGetinfo(c, CURLINFO_RESPONSE_CODE, &status);
  lib->EasyGetinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
  // A write error is expected when OnBody stopped at the limit; the status and bytes received up
  // to then are used below.
  const bool cutOnPurpose = code == CURLE_WRITE_ERROR && t.Cut;
  if (code != CURLE_OK && !cutOnPurpose) return {Problem(code, redirects > 0), {}, false, {}};
  if (status == 304) {
    notModified = true;
    return {};
  }
  if (status != 200 && status != 206) return {"HTTP " + std::to_string(status), {}, false, {}};
  // A cut prefix is still of use, but a whole body past MaxBytes is refused. The shift by 20 turns
  // bytes into MiB: 33554432 is shown as 32.
  if (whole && t.Cut) {
    return {"larger than " + std::to_string(limits_.MaxBytes >> 20) + " MiB, not measured",
            {},
            false,
            {}};
  }
  TFetched fetched;
  fetched.Bytes = std::move(t.Body);
  fetched.ContentType = t.ContentType;
  // A 206 of the whole range's end ("bytes 0-99/100"), or a 200 that came whole, is the whole.
  const size_t slash = t.ContentRange.rfind('/');
  // The total after the slash must equal the bytes received: 1000 bytes of "bytes 0-999/5000" are
  // a part. A total given as "*" matches no number, so that answer counts as a part too.
  const bool rangeIsAll = status == 206 && slash != std::string::npos &&
                          t.ContentRange.substr(slash + 1) == std::to_string(fetched.Bytes.size());
  fetched.Whole = rangeIsAll || (status == 200 && !t.Cut);
  // Kept with its validators.
  if (cacheFolder_) {
    // Stored under the URL asked for, not a redirect's target, since the next run looks it up by
    // that name.
    WriteCached(*cacheFolder_, CacheKey(url, whole),
                {url, t.Etag, t.Modified, fetched.ContentType, fetched.Whole, fetched.Bytes});
  }
  return fetched;
}

// Offline, the cache alone answers. Otherwise the server is asked each time, and a cached copy
// serves to supply the validators: on a 304 its bytes are returned, on a new body they are
// dropped. Failed transfers do not fall back on the copy.
TFetched TRemoteFetcher::Fetch(const std::string& url, bool whole) {
  std::optional<TCached> cached;
  if (cacheFolder_) cached = ReadCached(*cacheFolder_, CacheKey(url, whole), url, limits_.MaxBytes);
  if (offline_) {
    if (!cached) return {"not in the cache (--offline)", {}, false, {}};
    return {{}, std::move(cached->Bytes), cached->Whole, cached->ContentType};
  }
  bool notModified = false;
  // Without a copy both validators are empty, so the request is unconditional.
  TFetched fetched =
      Transfer(url, whole, cached ? cached->Etag : "", cached ? cached->Modified : "", notModified);
  if (notModified && cached)
    return {{}, std::move(cached->Bytes), cached->Whole, cached->ContentType};
  if (notModified) return {"a 304 without a copy in the cache", {}, false, {}};
  return fetched;
}

// Tries the first bytes, then the whole picture. The short way is for Header depth and raster
// formats; anything it cannot settle goes on to the full fetch.
web::TBrowserSize TRemoteFetcher::Measure(const std::string& url, web::TDepth depth) {
  const auto failed = [](const std::string& problem) {
    web::TBrowserSize size;
    size.Refusal = {web::TRefusal::CannotRead, problem};
    return size;
  };
  // Query and fragment go first, so that "a.svg?v=2" is judged by the name "a.svg".
  const std::string path = url.substr(0, url.find_first_of("?#"));
  const auto type = [&](const TFetched& f) {
    // The header may carry parameters, as in "image/svg+xml; charset=utf-8", hence a comparison of
    // the start. Any other content type leaves the decision to the name.
    return f.ContentType.starts_with("image/svg+xml") ? web::TDeclaredType::Svg
                                                      : web::DeclaredTypeOfName(path);
  };
  TFetched first = Fetch(url, false);
  if (!first.Problem.empty()) return failed(first.Problem);
  if (!first.Whole && depth == web::TDepth::Header && type(first) != web::TDeclaredType::Svg) {
    const web::TRasterFormat format = web::SniffRaster(first.Bytes);
    // WebP and bytes of no known raster format are not judged by a prefix.
    if (format != web::TRasterFormat::Webp && format != web::TRasterFormat::None) {
      web::TBrowserSize answer = web::MeasureForBrowser(first.Bytes, type(first), depth);
      // A verdict that more bytes could change is dropped, and the whole picture is fetched
      // instead.
      if (web::VerdictOnPrefixStands(answer)) return answer;
    }
  }
  if (!first.Whole) {
    // This starts again at the first byte and replaces the prefix. A small picture that came whole
    // the first time skips it.
    first = Fetch(url, true);
    if (!first.Problem.empty()) return failed(first.Problem);
  }
  web::TBrowserSize size = web::MeasureForBrowser(first.Bytes, type(first), depth);
  size.BytesRead = first.Bytes.size();
  return size;
}

}  // namespace qv::pages
