/*
 * Runs the driver inside the test process and checks what a caller would notice: exit code, beeps,
 * error box, report and marker file. The fixture gives every test its own temporary folder and a
 * scripted clock; RunWith builds the environment around them, calls RunQuorvel once and returns
 * the recorded outcome, after which the test reads the files left in the folder. Later runs within
 * one test share the folder and the clock, so leftovers count unless a test removes or overwrites
 * them. ErrorBoxText is checked on its own, without a run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/picture_modules.h"
#include "driver/run.h"
#include "picture/errors.h"
#include "picture/registry.h"
#include "support/date_time.h"
#include "support/files.h"
#include "support/pictures.h"

namespace qv {
namespace {

using test::TempDir;

// Answers its readings in turn, the last one again when they run out.
class TFixedClock final : public TClock {
 public:
  // Needs at least one reading, because Now() indexes the list without a check.
  explicit TFixedClock(std::vector<TDateTime> readings) : readings_(std::move(readings)) {}
  TDateTime Now() override {
    ++Reads;
    const TDateTime t = readings_[next_];
    // Stops at the last index, so a single reading serves any number of calls, while Reads still
    // counts each of them.
    if (next_ + 1 < readings_.size()) ++next_;
    return t;
  }
  int Reads = 0;

 private:
  std::vector<TDateTime> readings_;
  size_t next_ = 0;
};

using test::At;

struct RunOutcome {
  int ExitCode = -1;
  int Beeps = 0;
  std::string BoxTitle;
  std::string BoxText;
  int Boxes = 0;
};

class Run : public testing::Test {
 protected:
  // The callbacks write into the local outcome by reference, which holds because RunQuorvel is
  // called before out goes out of scope. The program path lies in the test folder, so the default
  // report lands there too.
  RunOutcome RunWith(std::vector<std::string> parameters) {
    RunOutcome out;
    TRunEnvironment env{TCommandLine(dir / "quorvel", std::move(parameters)), clock,
                        TRegionalSettings::German(), [&] { ++out.Beeps; },
                        [&](const std::string& title, const std::string& text) {
                          ++out.Boxes;
                          out.BoxTitle = title;
                          out.BoxText = text;
                        }};
    out.ExitCode = RunQuorvel(env);
    return out;
  }

  // The date and time are those of the fixture's clock, so this text fits only runs that leave the
  // clock unchanged. The picture name is expected exactly as it was passed, with its folder.
  static std::string Tail(const std::string& picture) {
    return "Diese Datei wurde am 17.12.2026 um 09:05:03 mit \"Quorvel\" erstellt.\r\n"
           "Es wurde die Datei \"" +
           picture +
           "\" analysiert.\r\n"
           "\r\n"
           "\"Quorvel\" ist ein Produkt von Varnholt.\r\n"
           "URL:    https://www.varnholt.example\r\n"
           "e-Mail: info@varnholt.example\r\n";
  }

  const PictureModules units;
  const TempDir dir;
  TFixedClock clock{{At(2026, 12, 17, 9, 5, 3)}};
};

TEST_F(Run, SizeLineReportAndMarker) {
  const std::string picture = dir / "a b.bmp";
  test::WriteBytes(picture, test::MakeBmp(120, 80));
  const RunOutcome r = RunWith({picture, dir / "r.txt"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Beeps, 0);
  EXPECT_EQ(r.Boxes, 0);
  EXPECT_EQ(test::ReadText(dir / "r.txt"), " width=\"120\" height=\"80\"\r\n" + Tail(picture));
  EXPECT_EQ(test::ReadText(dir / "dummy.~qv"), "\r\n");
}

TEST_F(Run, FailureLinesForEveryPictureWithoutASize) {
  test::WriteBytes(dir / "empty.jpg", {});
  test::WriteText(dir / "text.jpg", "kein Bild\n");
  test::WriteBytes(dir / "zero.bmp", test::MakeBmp(0, 5));
  test::WriteBytes(dir / "cursor.ico", {0, 0, 2, 0, 1, 0});
  test::WriteBytes(dir / "huge.bmp", test::MakeBmp(3000000, 2000000));  // beyond any reader
  // The last four names are never created, so they cover missing files, an unregistered or absent
  // extension and a missing folder.
  for (const char* name : {"empty.jpg", "text.jpg", "zero.bmp", "cursor.ico", "huge.bmp",
                           "missing.bmp", "pic.png", "noext", "dir.bmp/x"}) {
    const std::string picture = dir / name;
    const RunOutcome r = RunWith({picture, dir / "r.txt"});
    // A picture without a size is still a completed run: the beep and the report tell of the
    // failure, not the exit code.
    EXPECT_EQ(r.ExitCode, 0) << name;
    EXPECT_EQ(r.Beeps, 1) << name;
    EXPECT_EQ(test::ReadText(dir / "r.txt"),
              "\r\nEs ist ein FEHLER aufgetreten!\r\n" + Tail(picture))
        << name;
    EXPECT_EQ(test::ReadText(dir / "dummy.~qv"), "\r\n");
  }
}

TEST_F(Run, DateFromTheFirstReadingTimeFromTheSecond) {
  // The readings straddle midnight, so the expected line joins the old day with the new time:
  // 31.12.2026 and 00:00:00. The picture does not exist, which is no obstacle because the closing
  // lines follow a failure as well.
  clock = TFixedClock({At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 0, 0)});
  const RunOutcome r = RunWith({dir / "x.png", dir / "r.txt"});
  EXPECT_EQ(clock.Reads, 2);
  EXPECT_NE(test::ReadText(dir / "r.txt").find("am 31.12.2026 um 00:00:00 mit"), std::string::npos);
  EXPECT_EQ(r.ExitCode, 0);
}

TEST_F(Run, NoPictureMeansNoReportButBeepAndMarker) {
  // This is the default report path; finding the old text unchanged proves that the run did not
  // even truncate the file.
  test::WriteText(dir / "quorvel.txt", "from an earlier run");
  const RunOutcome r = RunWith({});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Beeps, 1);
  EXPECT_EQ(test::ReadText(dir / "quorvel.txt"), "from an earlier run");
  EXPECT_EQ(test::ReadText(dir / "dummy.~qv"), "\r\n");
  EXPECT_EQ(clock.Reads, 0);
}

TEST_F(Run, DefaultReportBesideTheProgram) {
  test::WriteBytes(dir / "a.bmp", test::MakeBmp(3, 4));
  const RunOutcome r = RunWith({dir / "a.bmp"});
  EXPECT_EQ(r.ExitCode, 0);
  // The size line is 21 characters plus the line end, hence 23; the closing lines are left out of
  // the comparison.
  EXPECT_EQ(test::ReadText(dir / "quorvel.txt").substr(0, 23), " width=\"3\" height=\"4\"\r\n");
  EXPECT_TRUE(test::Exists(dir / "dummy.~qv"));
}

TEST_F(Run, WriteFailuresEndInTheErrorBox) {
  test::WriteBytes(dir / "a.bmp", test::MakeBmp(3, 4));
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  // Opening this device works and writing to it fails with a full disk, so the error comes only
  // when the buffer is flushed.
  ASSERT_EQ(symlink("/dev/full", (dir / "full.txt").c_str()), 0);
  const struct {
    std::string report;
    const char* message;
    int beeps;
    bool marker;  // in dir
  } cases[] = {
      // The marker fails the same way, and its error is the one shown.
      {dir / "missing/r.txt", "Ungültiger Dateiname.", 1, false},
      {dir / "folder", "Dateizugriff verweigert.", 1, true},
      // The size line reached the buffer before the flush failed: no beep.
      {dir / "full.txt", "E/A-Fehler 112.", 0, true},
  };
  for (const auto& c : cases) {
    // The marker is written beside the report, so the second and third cases leave one in dir. It
    // must be gone before each run, or the check below would see an older one.
    unlink((dir / "dummy.~qv").c_str());
    const RunOutcome r = RunWith({dir / "a.bmp", c.report});
    EXPECT_EQ(r.ExitCode, 1) << c.report;
    EXPECT_EQ(r.Beeps, c.beeps) << c.report;
    EXPECT_EQ(r.Boxes, 1);
    EXPECT_EQ(r.BoxTitle, "Anwendungsfehler");
    EXPECT_EQ(test::MaskCodePosition(r.BoxText),
              std::string("Exception EInOutError in Modul quorvel bei XXXXXXXX.\n") + c.message);
    EXPECT_EQ(test::Exists(dir / "dummy.~qv"), c.marker) << c.report;
  }
}

TEST(ErrorBoxText, AddsAFullStopOnlyWhenMissing) {
  // The address is padded to eight upper-case hex digits, so 0x1A2B reads 00001A2B.
  EXPECT_EQ(ErrorBoxText("EInOutError", "quorvel", 0x1A2B, "E/A-Fehler 32"),
            "Exception EInOutError in Modul quorvel bei 00001A2B.\nE/A-Fehler 32.");
  EXPECT_EQ(ErrorBoxText("E", "q", 0xDEADBEEF, "Schon."),
            "Exception E in Modul q bei DEADBEEF.\nSchon.");
  // An empty message stays empty and gets no full stop.
  EXPECT_EQ(ErrorBoxText("E", "q", 0, ""), "Exception E in Modul q bei 00000000.\n");
}

// Picture objects whose queries fail after the load, while the holder handles the change.
template <typename Error, bool InHeight>
class TFailingGraphic final : public TGraphic {
 public:
  const char* ClassName() const override { return "TFailingGraphic"; }
  void LoadFromStream(TStream&) override {}
  int Width() override { return 10; }
  int Height() override {
    // The first two calls succeed and the third throws, which places the error after the load.
    // With InHeight false nothing is counted and the height is always 20.
    if (InHeight && ++heights_ > 2) throw Error("failed");
    return 20;
  }
  bool Empty() override { return false; }
  void SetTransparent(bool) override {
    if (!InHeight) throw Error("failed");
  }

 private:
  int heights_ = 0;
};

TEST_F(Run, ErrorsWhileTheHolderHandlesTheChange) {
  // Another class after the picture was installed: no report at all.
  static const TGraphicClass resources{
      "TFailingGraphic", [] {
        return std::unique_ptr<TGraphic>(
            std::make_unique<TFailingGraphic<EOutOfResources, true>>());
      }};
  // The graphic family after the size was taken: the picture is emptied, the size line stays.
  static const TGraphicClass invalid{
      "TFailingGraphic", [] {
        return std::unique_ptr<TGraphic>(
            std::make_unique<TFailingGraphic<EInvalidGraphic, false>>());
      }};
  RegisterFileFormat("res", "", resources);
  RegisterFileFormat("inv", "", invalid);
  // Empty files are enough, because LoadFromStream of the test class reads nothing.
  test::WriteBytes(dir / "x.res", {});
  test::WriteBytes(dir / "x.inv", {});

  RunOutcome r = RunWith({dir / "x.res", dir / "r1.txt"});
  EXPECT_EQ(r.ExitCode, 0);
  // An error outside the graphic family drops the report, yet the run ends normally with one beep
  // and the marker.
  EXPECT_EQ(r.Beeps, 1);
  EXPECT_FALSE(test::Exists(dir / "r1.txt"));
  EXPECT_TRUE(test::Exists(dir / "dummy.~qv"));

  r = RunWith({dir / "x.inv", dir / "r2.txt"});
  EXPECT_EQ(r.ExitCode, 0);
  // The size had already been taken when SetTransparent threw, so this counts as success and there
  // is no beep.
  EXPECT_EQ(r.Beeps, 0);
  EXPECT_EQ(test::ReadText(dir / "r2.txt").substr(0, 25), " width=\"10\" height=\"20\"\r\n");
  // Takes the test classes out of the registry again, so that they do not stay registered for
  // later tests.
  UnregisterGraphicClass(resources);
  UnregisterGraphicClass(invalid);
}

}  // namespace
}  // namespace qv
