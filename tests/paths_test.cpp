#include <gtest/gtest.h>

#include "driver/paths.h"
#include "picture/picture.h"

namespace qv {
namespace {

TEST(PictureFileExtension, IsTheTextAfterTheLastDotWhenNothingFollowsIt) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"a.gif", "gif"}, {"dir/pic.Jpg", "Jpg"},       {"archive.tar.GZ", "GZ"}, {"noext", ""},
      {"", ""},         {"trailingdot.", ""},         {"dir.d/name", ""},       {"dir.d\\name", ""},
      {"c.d:name", ""}, {"C:\\bilder\\x.bmp", "bmp"}, {".hidden", "hidden"},    {"./a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PictureFileExtension(c.path), c.extension) << c.path;
}

TEST(DefaultReportPath, DropsATrailingExeOnlyThenAddsTxt) {
  const struct {
    const char* program;
    const char* report;
  } cases[] = {
      {"/opt/q/quorvel", "/opt/q/quorvel.txt"},
      {"/opt/q/measure.exe", "/opt/q/measure.txt"},
      {"/opt/q/MEASURE.EXE", "/opt/q/MEASURE.txt"},
      {"/opt/q/a.exe.bak", "/opt/q/a.exe.bak.txt"},
      {"exe", "exe.txt"},
      {".exe", ".txt"},
      {"", ".txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultReportPath(c.program), c.report) << c.program;
}

TEST(MarkerPath, IsBesideTheReportOrAfterABareName) {
  const struct {
    const char* report;
    const char* marker;
  } cases[] = {
      {"/tmp/x/report.txt", "/tmp/x/dummy.~qv"},
      {"/report.txt", "/dummy.~qv"},
      {"out.txt", "out.txtdummy.~qv"},
      {"sub/out.txt", "sub/dummy.~qv"},
      {"/tmp/x/", "/tmp/x/dummy.~qv"},
      {"C:\\Tools\\measure.txt", "C:\\Tools\\measure.txtdummy.~qv"},
      {"a/b\\c.txt", "a/dummy.~qv"},
      {"", "dummy.~qv"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkerPath(c.report), c.marker) << c.report;
}

}  // namespace
}  // namespace qv
