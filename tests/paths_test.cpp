// The path rules of both systems, each table with its path style: they hold whatever system the
// tests run on.

#include <gtest/gtest.h>

#include "driver/paths.h"
#include "picture/picture.h"

namespace qv {
namespace {

constexpr TPathStyle kPosix = TPathStyle::Posix;
constexpr TPathStyle kWindows = TPathStyle::Windows;

// One row of a table: the function under test gets style and path, and must return expected.
struct PathCase {
  TPathStyle style;
  const char* path;
  const char* expected;
};

// The extension comes back without its dot and in its own case, and a leading dot counts like any
// other. A separator after the last dot means there is no extension. Under Posix "/", "\" and ":"
// all count as separators here, though MarkerPath below splits Posix paths at "/" alone.
TEST(PictureFileExtension, IsTheTextAfterTheLastDotWhenNothingFollowsIt) {
  const PathCase cases[] = {
      {kPosix, "a.gif", "gif"},
      {kPosix, "dir/pic.Jpg", "Jpg"},
      {kPosix, "archive.tar.GZ", "GZ"},
      {kPosix, "noext", ""},
      {kPosix, "", ""},
      {kPosix, "trailingdot.", ""},
      {kPosix, "dir.d/name", ""},
      {kPosix, "dir.d\\name", ""},
      {kPosix, "c.d:name", ""},
      {kPosix, "C:\\bilder\\x.bmp", "bmp"},
      {kPosix, ".hidden", "hidden"},
      {kPosix, "./a", ""},
      // "/" is an ordinary character of a Windows name; "\" and ":" end folders and drives.
      {kWindows, "C:\\bilder\\x.bmp", "bmp"},
      {kWindows, "dir.d/name", "d/name"},
      {kWindows, "dir.d\\name", ""},
      {kWindows, "c.d:name", ""},
      {kWindows, "noext", ""},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports all failing rows.
  for (const auto& c : cases) {
    EXPECT_EQ(PictureFileExtension(c.style, c.path), c.expected) << c.path;
  }
}

// Posix removes the ending only if it is .exe, in small or capital letters, and otherwise appends
// .txt to the whole name. Windows takes off the last four characters whatever they are, so
// "quorvel" becomes "quo.txt", and a text of four characters or fewer leaves just ".txt". Counting
// is by UTF-8 character: the name made of a and three umlauts has seven bytes but four characters,
// and goes entirely.
TEST(DefaultReportPath, PosixDropsATrailingExeOnlyAndWindowsCutsFourCharactersBlindly) {
  const PathCase cases[] = {
      {kPosix, "/opt/q/quorvel", "/opt/q/quorvel.txt"},
      {kPosix, "/opt/q/measure.exe", "/opt/q/measure.txt"},
      {kPosix, "/opt/q/MEASURE.EXE", "/opt/q/MEASURE.txt"},
      {kPosix, "/opt/q/a.exe.bak", "/opt/q/a.exe.bak.txt"},
      {kPosix, "exe", "exe.txt"},
      {kPosix, ".exe", ".txt"},
      {kPosix, "", ".txt"},
      {kWindows, "C:\\Tools\\measure.exe", "C:\\Tools\\measure.txt"},
      {kWindows, "C:\\Tools\\MEASURE.EXE", "C:\\Tools\\MEASURE.txt"},
      {kWindows, "C:\\Tools\\quorvel", "C:\\Tools\\quo.txt"},
      // Characters, not bytes.
      {kWindows, "C:\\Tools\\\xc3\xbc\xc3\xb6.exe", "C:\\Tools\\\xc3\xbc\xc3\xb6.txt"},
      {kWindows, "C:\\Tools\\a\xc3\xbc\xc3\xb6\xc3\xa4", "C:\\Tools\\.txt"},
      {kWindows, "abc", ".txt"},
      {kWindows, "", ".txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultReportPath(c.style, c.path), c.expected) << c.path;
}

// The path is kept through its last folder separator and the marker name is added. With no
// separator found, the whole text stays and the marker is joined to it, so "out.txt" gives
// "out.txtdummy.~qv". Posix accepts "/" even in first place, while Windows cuts at "\" only, and a
// drive colon does not end a folder.
TEST(MarkerPath, IsBesideTheReportOrAfterABareName) {
  const PathCase cases[] = {
      {kPosix, "/tmp/x/report.txt", "/tmp/x/dummy.~qv"},
      {kPosix, "/report.txt", "/dummy.~qv"},
      {kPosix, "out.txt", "out.txtdummy.~qv"},
      {kPosix, "sub/out.txt", "sub/dummy.~qv"},
      {kPosix, "/tmp/x/", "/tmp/x/dummy.~qv"},
      {kPosix, "C:\\Tools\\measure.txt", "C:\\Tools\\measure.txtdummy.~qv"},
      {kPosix, "a/b\\c.txt", "a/dummy.~qv"},
      {kPosix, "", "dummy.~qv"},
      {kWindows, "out.txt", "out.txtdummy.~qv"},
      {kWindows, "C:\\dir\\out.txt", "C:\\dir\\dummy.~qv"},
      {kWindows, "C:\\out.txt", "C:\\dummy.~qv"},
      {kWindows, "sub\\deeper\\out.txt", "sub\\deeper\\dummy.~qv"},
      // A first backslash in first place removes nothing: network and root paths keep it all.
      {kWindows, "\\\\server\\share\\out.txt", "\\\\server\\share\\out.txtdummy.~qv"},
      {kWindows, "\\out.txt", "\\out.txtdummy.~qv"},
      // Forward slashes are ordinary characters.
      {kWindows, "C:/dir/out.txt", "C:/dir/out.txtdummy.~qv"},
      {kWindows, "a/b\\c/out.txt", "a/b\\dummy.~qv"},
      {kWindows, "C:out.txt", "C:out.txtdummy.~qv"},
      {kWindows, "", "dummy.~qv"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkerPath(c.style, c.path), c.expected) << c.path;
}

// Unlike in MarkerPath, a drive colon ends the folder part here, so "C:quorvel.exe" gives
// "quorvel.exe". With forward slashes under Windows the colon is the last separator, which leaves
// "/Tools/quorvel.exe". A path without a separator comes back whole.
TEST(FileNameOf, FollowsTheLastFolderEnd) {
  const PathCase cases[] = {
      {kWindows, "C:\\Tools\\quorvel.exe", "quorvel.exe"},
      {kWindows, "C:quorvel.exe", "quorvel.exe"},
      {kWindows, "C:/Tools/quorvel.exe", "/Tools/quorvel.exe"},
      {kPosix, "/opt/q\\x/quorvel", "quorvel"},
      {kPosix, "quorvel", "quorvel"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.style, c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace qv
