#pragma once

// The page tool's tests: its commands run as functions, over a site of pictures in a fresh folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pages/program.h"
#include "platform/file_system.h"
#include "support/files.h"
#include "support/web_pictures.h"

namespace qv::test {

struct TRun {
  int Status;
  std::string Out, Err;
};

// A workflow command's property as GitHub reads it: % , : escaped.
inline std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c == '%' ? "%25" : c == ',' ? "%2C" : c == ':' ? "%3A" : std::string(1, c);
  }
  return out;
}

inline TRun Pages(const std::vector<std::string>& arguments, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = pages::RunQuorvelPages(arguments, {in, out, err, false});
  return {status, out.str(), err.str()};
}

// A site with a picture of 120 x 80, one of 3 x 2, a Latin-1 name, a name with a space and names
// in Japanese and Russian.
class PagesSite : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(At("img"));
    std::filesystem::create_directories(At("sub/img"));
    WriteBytes(At("img/logo.png"), Png(120, 80));
    WriteBytes(At("img/a.png"), Png(3, 2));
    WriteBytes(At("img/my logo.png"), Png(120, 80));
    // A Latin-1 name on the disk, where names are bytes (on Windows they are UTF-16).
    if (!sys::kWindowsPathRules) WriteBytes(At("img/b\xE4r.png"), Png(30, 10));
    WriteBytes(At("img/b\xC3\xA4r.png"), Png(12, 6));  // "bär.png" in UTF-8
    WriteBytes(At("sub/img/s.png"), Png(5, 5));
    WriteBytes(At("img/\xE6\x97\xA5\xE6\x9C\xAC.png"), Png(7, 7));  // "日本.png" in UTF-8
    WriteBytes(At("img/\xD0\xBC\xD0\xB8\xD1\x80.png"), Png(8, 8));  // "мир.png" in UTF-8
  }
  std::string At(const std::string& name) const { return dir_.Path() + "/" + name; }
  // Fixes the page in place and answers its new bytes.
  std::string Fixed(const std::string& page, int expectedStatus = 0) {
    WriteBytes(At("page.html"), Bytes(page));
    const TRun run = Pages({"fix", At("page.html")});
    EXPECT_EQ(run.Status, expectedStatus) << run.Err << run.Out;
    return ReadText(At("page.html"));
  }
  TempDir dir_;
};

}  // namespace qv::test
