// --remote against a server of the tests' own on the loopback address: the first bytes by a Range
// request, the whole picture only when the reader needs more, redirects and their limits, a server
// that never answers, one that sends more than it said, a 404, a redirect to another scheme, and
// the cache on disk with its revalidation and --offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "pages/program.h"
#include "pages/remote_fetch.h"
#include "support/files.h"
#include "support/web_pictures.h"

namespace qv::test {
namespace {

std::string Text(const TFile& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A PNG of 3 x 2 whose first IDAT comes after a tEXt chunk of the length given.
TFile PngWithText(size_t text) {
  return Join({PngSignature(), PngIhdr(3, 2), PngChunk("tEXt", TFile(text, 'a')), PngIdat(3, 2),
               PngIend()});
}

TEST(Remote, PicturesAsTheServerGivesThem) {
  TLoopbackServer server;
  TempDir cache;
  const std::string png = Text(Png(120, 80));
  server.Answer("/a.png", {200, {}, png});
  server.Answer("/ignores-ranges.png", {200, {}, png, false});
  server.Answer("/late-header.png", {200, {}, Text(PngWithText(100 * 1024))});
  server.Answer("/moved.png", {302, {{"Location", "/a.png"}}, ""});
  server.Answer("/loop.png", {302, {{"Location", "/loop.png"}}, ""});
  server.Answer("/ftp.png", {302, {{"Location", "ftp://127.0.0.1/a.png"}}, ""});
  server.Answer("/silent.png", {200, {}, png, true, true});
  server.Answer("/more-than-said.png", {200, {}, png, false, false, 100});
  server.Answer("/svg", {200,
                         {{"Content-Type", "image/svg+xml"}},
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"7\" height=\"5\"/>"});
  pages::TRemoteLimits limits;
  limits.TransferSeconds = 2;
  limits.MaxRedirects = 3;
  pages::TRemoteFetcher fetcher(limits, cache.Path(), false);
  struct TCase {
    const char* Path;
    int Width, Height;
    const char* Problem;  // "" : shown
  };
  const std::vector<TCase> cases = {
      {"/a.png", 120, 80, ""},
      {"/ignores-ranges.png", 120, 80, ""},
      {"/late-header.png", 3, 2, ""},
      {"/moved.png", 120, 80, ""},
      {"/more-than-said.png", 120, 80, ""},
      {"/svg", 7, 5, ""},
      {"/none.png", 0, 0, "HTTP 404"},
      {"/loop.png", 0, 0, "too many redirects"},
      {"/ftp.png", 0, 0, "a redirect to a scheme other than http or https"},
      {"/silent.png", 0, 0, "no answer in time"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const web::TBrowserSize size = fetcher.Measure(server.Url(c.Path), web::TDepth::Header);
    EXPECT_EQ(size.Width, c.Width);
    EXPECT_EQ(size.Height, c.Height);
    EXPECT_EQ(size.Refusal.Text, c.Problem);
  }
  // The first bytes alone where they tell the size; the whole picture only when they do not.
  const std::vector<std::string> requests = server.Requests();
  // /a.png itself and /moved.png's redirect to it.
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /a.png bytes=0-65535"), 2);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /a.png"), 0);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "GET /late-header.png"), 1);
}

TEST(Remote, TheCacheRevalidatesAndAnswersOffline) {
  TLoopbackServer server;
  TempDir cache;
  server.Answer("/c.png", {200, {{"ETag", "\"v1\""}}, Text(Png(12, 8))});
  {
    pages::TRemoteFetcher online({}, cache.Path(), false);
    EXPECT_EQ(online.Measure(server.Url("/c.png"), web::TDepth::Header).Width, 12);
    // Unchanged on the server: a 304, the cached bytes.
    server.Answer("/c.png", {304, {}, ""});
    EXPECT_EQ(online.Measure(server.Url("/c.png"), web::TDepth::Header).Width, 12);
    EXPECT_NE(server.Requests().back().find("GET /c.png"), std::string::npos);
  }
  const size_t asked = server.Requests().size();
  pages::TRemoteFetcher offline({}, cache.Path(), true);
  EXPECT_EQ(offline.Measure(server.Url("/c.png"), web::TDepth::Header).Width, 12);
  EXPECT_EQ(offline.Measure(server.Url("/other.png"), web::TDepth::Header).Refusal.Text,
            "not in the cache (--offline)");
  EXPECT_EQ(server.Requests().size(), asked);  // nothing went to the network
}

// check --remote measures the remote pictures of a page; without it they are notes.
TEST(Remote, CheckMeasuresRemotePicturesOnlyWhenAsked) {
  TLoopbackServer server;
  TempDir site;
  server.Answer("/logo.png", {200, {}, Text(Png(120, 80))});
  WriteBytes(site / "page.html", Bytes("<img src=\"" + server.Url("/logo.png") + "\"><img src=\"" +
                                       server.Url("/gone.png") + "\">"));
  const char* before = std::getenv("XDG_CACHE_HOME");
  const std::string saved = before ? before : "";
  setenv("XDG_CACHE_HOME", (site / "cache").c_str(), 1);
  const auto run = [](const std::vector<std::string>& arguments) {
    std::istringstream in;
    std::ostringstream out, err;
    pages::RunQuorvelPages(arguments, {in, out, err, false});
    return out.str();
  };
  const std::string without = run({"check", site / "page.html"});
  const size_t askedWithout = server.Requests().size();
  const std::string with = run({"check", "--remote", site / "page.html"});
  if (before) {
    setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CACHE_HOME");
  }
  EXPECT_NE(without.find("2 elements not measured"), std::string::npos) << without;
  EXPECT_EQ(askedWithout, 0u) << "nothing goes to the network without --remote";
  EXPECT_NE(with.find("missing width and height: " + server.Url("/logo.png") + " is 120 x 80"),
            std::string::npos)
      << with;
  EXPECT_NE(with.find("cannot fetch " + server.Url("/gone.png") + ": HTTP 404"), std::string::npos)
      << with;
}

}  // namespace
}  // namespace qv::test
