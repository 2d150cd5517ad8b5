// The Windows path rules, which hold whatever system the tests run on.

#include <gtest/gtest.h>

#include "driver/paths.h"

namespace qv {
namespace {

TEST(WindowsPathRules, DefaultReportCutsFourCharactersBlindly) {
  const struct {
    const char* program;
    const char* report;
  } cases[] = {
      {"C:\\Tools\\measure.exe", "C:\\Tools\\measure.txt"},
      {"C:\\Tools\\MEASURE.EXE", "C:\\Tools\\MEASURE.txt"},
      {"C:\\Tools\\quorvel", "C:\\Tools\\quo.txt"},
      {"C:\\Tools\\\xc3\xbc\xc3\xb6.exe",
       "C:\\Tools\\\xc3\xbc\xc3\xb6.txt"},  // characters, not bytes
      {"C:\\Tools\\a\xc3\xbc\xc3\xb6\xc3\xa4", "C:\\Tools\\.txt"},
      {"abc", ".txt"},
      {"", ".txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultReportPath(TPathStyle::Windows, c.program), c.report) << c.program;
  }
}

TEST(WindowsPathRules, MarkerFollowsTheFirstAndLastBackslash) {
  const struct {
    const char* report;
    const char* marker;
  } cases[] = {
      {"out.txt", "out.txtdummy.~qv"},
      {"C:\\dir\\out.txt", "C:\\dir\\dummy.~qv"},
      {"C:\\out.txt", "C:\\dummy.~qv"},
      {"sub\\deeper\\out.txt", "sub\\deeper\\dummy.~qv"},
      // A first backslash in first place removes nothing: network and root paths keep it all.
      {"\\\\server\\share\\out.txt", "\\\\server\\share\\out.txtdummy.~qv"},
      {"\\out.txt", "\\out.txtdummy.~qv"},
      // Forward slashes are ordinary characters.
      {"C:/dir/out.txt", "C:/dir/out.txtdummy.~qv"},
      {"a/b\\c/out.txt", "a/b\\dummy.~qv"},
      {"C:out.txt", "C:out.txtdummy.~qv"},
      {"", "dummy.~qv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarkerPath(TPathStyle::Windows, c.report), c.marker) << c.report;
  }
}

TEST(WindowsPathRules, ModuleNameFollowsTheLastBackslashOrColon) {
  EXPECT_EQ(FileNameOf(TPathStyle::Windows, "C:\\Tools\\quorvel.exe"), "quorvel.exe");
  EXPECT_EQ(FileNameOf(TPathStyle::Windows, "C:quorvel.exe"), "quorvel.exe");
  EXPECT_EQ(FileNameOf(TPathStyle::Windows, "C:/Tools/quorvel.exe"), "/Tools/quorvel.exe");
  EXPECT_EQ(FileNameOf(TPathStyle::Posix, "/opt/q\\x/quorvel"), "quorvel");
}

}  // namespace
}  // namespace qv
