// Runs of the built program in a temporary folder, with a copy of the program there so that its
// own path (and with it the default report and the marker) lies in that folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/files.h"
#include "support/gif_builder.h"
#include "support/pictures.h"
#include "support/run_program.h"

namespace qv {
namespace {

using test::ProgramResult;
using test::TempDir;

// A failure report opens with this text, whereas a successful one opens with the size line.
const char* const kFailureStart = "\r\nEs ist ein FEHLER aufgetreten!\r\nDiese Datei wurde am ";

// Gives each test a fresh folder that is both the program's home and its working directory, so
// bare names in the arguments and the default report resolve to the same place.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override { program = test::CopyQuorvelInto(dir.Path()); }
  ProgramResult Run(const std::vector<std::string>& arguments) {
    return test::RunProgram(program, arguments, dir.Path());
  }
  // The marker is a file that holds a single line break and nothing else; the name can be changed
  // because it depends on how the report was named.
  bool Marker(const std::string& name = "dummy.~qv") {
    return test::ReadText(dir / name) == "\r\n";
  }

  const TempDir dir;
  std::string program;
};

TEST_F(EndToEnd, MeasuresBitmapJpegAndGifQuietly) {
  test::WriteBytes(dir / "a.bmp", test::MakeBmp(120, 80));
  test::WriteBytes(dir / "b.JPG", test::MakeJpeg(33, 17, true));
  // The logical screen is the size, not the frames (one of which lies outside it).
  test::WriteBytes(dir / "c.Gif", test::GifBuilder()
                                      .Screen(640, 480, 4)
                                      .LoopExtension(0)
                                      .GraphicControl(0x05, 10, 3)
                                      .Image(3, 2)
                                      .Comment({"Quorvel"})
                                      .ImageDescriptor(700, 500, 2, 2)
                                      .ImageData(2, std::vector<uint8_t>{0, 1, 2, 3})
                                      .Trailer()
                                      .Bytes());
  // The three runs share one report name. Each must replace the old report, because the check
  // reads the size from the very start of the file.
  for (const auto& [picture, line] :
       {std::pair<std::string, std::string>{"a.bmp", " width=\"120\" height=\"80\"\r\n"},
        {"b.JPG", " width=\"33\" height=\"17\"\r\n"},
        {"c.Gif", " width=\"640\" height=\"480\"\r\n"}}) {
    const ProgramResult r = Run({picture, "r.txt"});
    EXPECT_EQ(r.ExitCode, 0);
    // Silence is the sign of success: failing runs also exit with 0 but send a bell character to
    // standard error.
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(r.Stderr, "");
    const std::string report = test::ReadText(dir / "r.txt");
    EXPECT_EQ(report.substr(0, line.size()), line);
    EXPECT_NE(report.find("\r\nEs wurde die Datei \"" + picture + "\" analysiert.\r\n"),
              std::string::npos);
    const size_t date = report.find("\r\nDiese Datei wurde am ");
    ASSERT_NE(date, std::string::npos) << report;
    // The +2 skips the line break that the search text starts with, so the line runs from "Diese"
    // up to its own line break. Date and time vary, so only the fixed parts around them are
    // compared.
    const std::string dateLine = report.substr(date + 2, report.find("\r\n", date + 2) - date - 2);
    EXPECT_NE(dateLine.find(" um "), std::string::npos) << dateLine;
    // 24 is the length of the expected ending, as 31 is for the report's last line below; change
    // the number together with the text.
    EXPECT_EQ(dateLine.substr(dateLine.size() - 24), " mit \"Quorvel\" erstellt.") << dateLine;
    EXPECT_EQ(report.substr(report.size() - 31), "e-Mail: info@varnholt.example\r\n");
    EXPECT_TRUE(Marker("r.txtdummy.~qv"));  // a bare report name: the marker follows it
  }
}

TEST_F(EndToEnd, NoParametersWritesOnlyTheMarkerBesideTheProgram) {
  test::WriteText(dir / "quorvel.txt", "earlier report");
  // Empty arguments count as absent, so all three lists must behave like a call without
  // parameters.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{""}, {"", ""}}) {
    // Removed before each run, so that the marker found afterwards was written by that run.
    unlink((dir / "dummy.~qv").c_str());
    const ProgramResult r = Run(arguments);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(r.Stderr, "\a");
    EXPECT_EQ(test::ReadText(dir / "quorvel.txt"), "earlier report");  // left untouched
    EXPECT_TRUE(Marker());
  }
}

TEST_F(EndToEnd, PicturesWithoutASizeGiveTheFailureLines) {
  // A plain open of a pipe without a writer would block, so this entry also shows that the program
  // returns instead of hanging.
  ASSERT_EQ(mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder.jpg").c_str(), 0700), 0);
  test::WriteText(dir / "text.jpg", "Hallo");
  test::WriteBytes(dir / "pic.png", {0x89, 'P', 'N', 'G'});
  for (const char* picture :
       {"missing.bmp", "pic.png", "noext", "fifo.bmp", "folder.jpg", "text.jpg", "/dev/null.bmp"}) {
    // With a folder in front of the report name the marker is plain dummy.~qv, not joined to the
    // report's name as with the bare "r.txt" above.
    const ProgramResult r = Run({picture, dir / "sub.report"});
    EXPECT_EQ(r.ExitCode, 0) << picture;
    EXPECT_EQ(r.Stderr, "\a") << picture;
    const std::string report = test::ReadText(dir / "sub.report");
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(report.rfind(kFailureStart, 0), 0u) << picture << ": " << report;
    EXPECT_TRUE(Marker());
  }
}

TEST_F(EndToEnd, AnEmptyFirstArgumentMovesTheReportUp) {
  // The empty argument does not count: "out.txt" becomes the picture, the report the default.
  const ProgramResult r = Run({"", "out.txt"});
  EXPECT_EQ(r.ExitCode, 0);
  // Nothing was written under this name, which shows that it was taken as the picture to read and
  // not as the report.
  EXPECT_FALSE(test::Exists(dir / "out.txt"));
  EXPECT_EQ(test::ReadText(dir / "quorvel.txt").rfind(kFailureStart, 0), 0u);
  EXPECT_TRUE(Marker());
}

}  // namespace
}  // namespace qv
