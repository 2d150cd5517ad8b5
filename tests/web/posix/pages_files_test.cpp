// The page tool's files as POSIX has them: permissions, symbolic links, inodes, and the replace's
// steps made to fail through a preloaded library.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/run_program.h"
#include "web/browser_size.h"
#include "web/pages_site.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

TEST_F(PagesSite, FoldersSkipHiddenFoldersAndLinkedFolders) {
  fs::create_directories(At("site/.git"));
  fs::create_directories(At("site/deep"));
  fs::create_directories(At("site/img"));
  WriteBytes(At("site/deep/x.HTM"), Bytes("<img src=\"/img/a.png\">"));
  WriteBytes(At("site/.git/y.html"), Bytes("<img src=\"nothing.png\">"));
  WriteBytes(At("site/img/a.png"), Png(3, 2));
  WriteBytes(At("site/notes.txt"), Bytes("<img src=\"nothing.png\">"));
  fs::create_directory_symlink(At("sub"), At("site/linked"));
  fs::create_symlink(At("nowhere.html"), At("site/a-dangling-link.html"));
  const TRun run = Pages({"check", At("site")});
  EXPECT_EQ(run.Status, 1) << run.Err;  // findings; the dangling link is no error
  EXPECT_EQ(run.Out,
            At("site") + "/deep/x.HTM:1:1: missing width and height: /img/a.png is 3 x 2\n");
  // --root moves where /... starts.
  EXPECT_NE(Pages({"check", "--root", dir_.Path(), At("site/deep/x.HTM")}).Out.find("is 3 x 2"),
            std::string::npos);
}

TEST_F(PagesSite, FixKeepsPermissionsAndLinks) {
  WriteBytes(At("a.html"), Bytes("<img src=\"img/a.png\">"));
  fs::permissions(At("a.html"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteBytes(At("target.html"), Bytes("<img src=\"img/a.png\">"));
  fs::create_symlink("target.html", At("link.html"));
  TRun run = Pages({"fix", At("a.html"), At("link.html")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(At("a.html")), "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
  EXPECT_EQ(fs::status(At("a.html")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(fs::is_symlink(At("link.html")));
  EXPECT_EQ(ReadText(At("target.html")), "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
  // Nothing is left behind beside the pages.
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".quorvel-"), std::string::npos);
  }
}

// A reader sees the old page or the new one: the fix is a new file moved over the page, so a
// descriptor opened before it still reads the old bytes.
TEST_F(PagesSite, FixReplacesThePageInsteadOfWritingIntoIt) {
  const std::string page = "<img src=\"img/a.png\">";
  WriteBytes(At("a.html"), Bytes(page));
  struct stat before {};
  ASSERT_EQ(::stat(At("a.html").c_str(), &before), 0);
  std::ifstream openBefore(At("a.html"), std::ios::binary);
  const TRun run = Pages({"fix", At("a.html")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  struct stat after {};
  ASSERT_EQ(::stat(At("a.html").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  const std::string seen((std::istreambuf_iterator<char>(openBefore)),
                         std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, page);
  EXPECT_EQ(ReadText(At("a.html")), "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
}

// A page in a folder nobody may write to stays as it was; the next page is fixed; exit 2.
TEST_F(PagesSite, FixGoesOnAfterAPageInAReadOnlyFolder) {
  if (RunningAsRoot()) GTEST_SKIP() << "root writes into any folder";
  fs::create_directories(At("locked"));
  WriteBytes(At("locked/p.html"), Bytes("<img src=\"../img/a.png\">"));
  WriteBytes(At("b.html"), Bytes("<img src=\"img/a.png\">"));
  fs::permissions(At("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  const TRun run = Pages({"fix", At("locked/p.html"), At("b.html")});
  fs::permissions(At("locked"), fs::perms::owner_all);
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find(At("locked/p.html") + ": cannot create a file in " + At("locked") +
                         ": Permission denied"),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(ReadText(At("locked/p.html")), "<img src=\"../img/a.png\">");
  EXPECT_EQ(ReadText(At("b.html")), "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
}

// A page its user may not write is reported and left alone, though the folder would let a new
// file replace it.
TEST_F(PagesSite, FixLeavesAReadOnlyPageAlone) {
  if (RunningAsRoot()) GTEST_SKIP() << "root writes any file";
  WriteBytes(At("a.html"), Bytes("<img src=\"img/a.png\">"));
  WriteBytes(At("b.html"), Bytes("<img src=\"img/a.png\">"));
  fs::permissions(At("a.html"), fs::perms::owner_read | fs::perms::group_read);
  const TRun run = Pages({"fix", At("a.html"), At("b.html")});
  fs::permissions(At("a.html"), fs::perms::owner_all);
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find(At("a.html") + ": not fixed: the page is read-only"), std::string::npos)
      << run.Err;
  EXPECT_EQ(ReadText(At("a.html")), "<img src=\"img/a.png\">");
  EXPECT_EQ(ReadText(At("b.html")), "<img src=\"img/a.png\" width=\"3\" height=\"2\">");
}

// fix writes only inside what it was given: a page that links to a file elsewhere is checked and
// not fixed.
TEST_F(PagesSite, FixLeavesALinkToAFileOutsideAlone) {
  TempDir elsewhere;
  const std::string outside = elsewhere.Path() + "/outside.html";
  // Its URLs resolve from the link's folder, as a server would serve it.
  WriteBytes(outside, Bytes("<img src=\"../img/a.png\">"));
  fs::create_directories(At("site"));
  fs::create_symlink(outside, At("site/linked.html"));
  for (const std::string& named : {At("site"), At("site/linked.html")}) {
    const TRun run = Pages({"fix", named});
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_NE(run.Err.find("linked.html: not fixed: a link to " + fs::canonical(outside).string() +
                           ", outside the pages and folders named"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(ReadText(outside), "<img src=\"../img/a.png\">");
  }
}

// The steps of the replace made to fail (tests/preload/fail_io.cpp): each leaves the page as it
// was and no temporary file, and says which step failed.
TEST_F(PagesSite, AFailedWriteFlushOrRenameLeavesThePageAsItWas) {
  const std::string page = "<img src=\"img/a.png\">";
  const char* asan = std::getenv("ASAN_OPTIONS");
  for (const auto& [call, says] : {std::pair{"write", "cannot write the new page"},
                                   std::pair{"fsync", "cannot write the new page"},
                                   std::pair{"rename", "cannot replace the page"}}) {
    SCOPED_TRACE(call);
    WriteBytes(At("a.html"), Bytes(page));
    ProgramOptions options;
    options.launcher = {
        "/usr/bin/env", std::string("LD_PRELOAD=") + QUORVEL_FAIL_IO_LIBRARY,
        // A sanitizer build's runtime must otherwise come first.
        std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0",
        "QV_FAIL_FILE=.a.html.quorvel-*", std::string("QV_FAIL_CALL=") + call,
        "QV_FAIL_ERRNO=" + std::to_string(EIO)};
    const ProgramResult r = RunProgram(BuiltProgram("pages/quorvel-pages"), {"fix", At("a.html")},
                                       dir_.Path(), options);
    EXPECT_EQ(r.ExitCode, 2) << r.Stderr;
    EXPECT_NE(r.Stderr.find(std::string("a.html: ") + says + ": Input/output error"),
              std::string::npos)
        << r.Stderr;
    EXPECT_EQ(ReadText(At("a.html")), page);
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      EXPECT_EQ(entry.path().filename().string().find(".quorvel-"), std::string::npos);
    }
  }
}

// What is no regular file is no picture, and nothing blocks: a FIFO without a writer and a device,
// though opened and read as the pictures are (open, read, close), are refused as before.
TEST(SizesOnPosix, PipesAndDevicesAreNotPictures) {
  TempDir dir;
  const std::string fifo = dir.Path() + "/pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    const web::TBrowserSize size = web::MeasureFileForBrowser(path, web::TDepth::Header);
    EXPECT_EQ(size.Refusal.Code, web::TRefusal::CannotOpen) << path;
  }
}

}  // namespace
}  // namespace qv::test
