// The marker promise under hostile input and failing files: every run of the built program ends,
// with the failure lines or the size line, and with the marker (or, when a write fails, with the
// error text and exit code 1). Outcomes only; no timings are checked.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "picture/budgets.h"
#include "support/files.h"
#include "support/gif_builder.h"
#include "support/hostile_gifs.h"
#include "support/lzw_encoder.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

namespace qv::test {
void PrintTo(const HostileGif& gif, std::ostream* os) {
  *os << gif.name;
}
}  // namespace qv::test

namespace qv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::ErrorOutput;
using test::GifBuilder;
using test::ProgramResult;
using test::TwoColorScreen;

const char kMarker[] = "dummy.~qv";
const char kFailureLine[] = "Es ist ein FEHLER aufgetreten!";

// Runs the built program in dir; a run that reaches the safety limit fails the test as a hang.
ProgramResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                         int limitSeconds = 120, ErrorOutput errorOutput = ErrorOutput::File,
                         const std::vector<std::string>& launcher = {}) {
  const ProgramResult r = test::RunProgram(test::BuiltProgram("quorvel"), args, dir.string(),
                                           {limitSeconds, errorOutput, launcher});
  if (r.TimedOut) ADD_FAILURE() << "the run did not end (hang)";
  return r;
}

std::string ReadFile(const fs::path& path) {
  return test::ReadText(path);
}
void WriteFile(const fs::path& path, const Bytes& bytes) {
  test::WriteBytes(path, bytes);
}

// What a normal end looks like: exit code 0 and the marker holding one empty line.
void ExpectNormalEnd(const ProgramResult& r, const fs::path& dir) {
  EXPECT_EQ(r.Signal, 0) << "ended by signal " << r.Signal;
  EXPECT_EQ(r.ExitCode, 0) << r.Stderr;
  EXPECT_EQ(ReadFile(dir / kMarker), "\r\n");
}

// The report's first lines, each followed by "|".
std::string FirstLines(const fs::path& report, int count) {
  std::string text = ReadFile(report);
  std::string out;
  size_t pos = 0;
  for (int i = 0; i < count && pos <= text.size(); ++i) {
    const size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) break;
    out += text.substr(pos, end - pos) + "|";
    pos = end + 2;
  }
  return out;
}

std::string FailureLines() {
  return std::string("|") + kFailureLine + "|";
}

// ---------------------------------------------------------------------------------------------
// A small GIF builder: a header with a two-entry global table, frames with an optional graphic
// control extension, and image data of a chosen LZW code stream.

// Image data of code size 8 that does not compress: no two neighbours repeat within the 254
// codes between clear codes, which come before the table would widen the codes. About 1.1 bytes
// per pixel.
void AppendLiteralImageData(GifBuilder& b, unsigned pixels) {
  std::vector<uint8_t> values(pixels);
  for (unsigned i = 0; i < pixels; ++i) values[i] = static_cast<uint8_t>(i * 7);
  b.Raw(EncodeImageData(8, values, {.clearEvery = 254}));
}

// ---------------------------------------------------------------------------------------------
// Hostile GIFs (tests/support/hostile_gifs): every run ends with the marker, in memory bounded by
// the pixels the budget lets the frames hold.

// What a run needs beside the pixels: the program, its libraries and the object model of up to a
// few thousand frames.
constexpr uint64_t kRunSlack = uint64_t{64} << 20;

// What AddressSanitizer adds: one shadow byte per eight bytes in use, and the quarantine that
// keeps freed blocks (256 MiB by default).
uint64_t MemoryBound(uint64_t pixels, uint64_t fileSize) {
  uint64_t bound = pixels + fileSize + kRunSlack;
  if (test::kAddressSanitizer) bound += pixels / 8 + (uint64_t{256} << 20);
  return bound;
}

std::vector<test::HostileGif> TestedHostileGifs() {
  std::vector<test::HostileGif> gifs;
  for (const test::HostileGif& gif : test::HostileGifs()) {
    if (gif.use == test::HostileUse::Test) gifs.push_back(gif);
  }
  return gifs;
}

class HostileGifRun : public ::testing::TestWithParam<test::HostileGif> {};

TEST_P(HostileGifRun, EndsWithAnOutcomeAndTheMarkerInBoundedMemory) {
  const test::HostileGif& gif = GetParam();
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  const Bytes bytes = gif.build();
  WriteFile(dir / "bad.gif", bytes);
  const ProgramResult r = RunProgram(dir, {"bad.gif", (dir / "out.txt").string()});
  ExpectNormalEnd(r, dir);
  const std::string head = FirstLines(dir / "out.txt", 2);
  const std::string expected =
      gif.firstLine[0] == '\0' ? FailureLines() : std::string(gif.firstLine) + "|";
  EXPECT_EQ(head.substr(0, expected.size()), expected);
  const uint64_t pixels = test::PixelBytesWithinBudget(gif, kPixelBudget);
  const uint64_t boundKiB = MemoryBound(pixels, bytes.size()) >> 10;
  EXPECT_LT(static_cast<uint64_t>(r.PeakKiB), boundKiB)
      << "peak " << r.PeakKiB << " KiB, pixels within the budget " << (pixels >> 10) << " KiB";
}

INSTANTIATE_TEST_SUITE_P(Robustness, HostileGifRun, ::testing::ValuesIn(TestedHostileGifs()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The fuzz regression cases are the generator's output (write_hostile_gifs regressions
// fuzz/regressions writes them anew).
TEST(RobustnessHostileGifs, FuzzRegressionCasesAreTheGeneratorsOutput) {
  const fs::path regressions = fs::path(QUORVEL_SOURCE_DIR) / "fuzz" / "regressions";
  int checked = 0;
  for (const test::HostileGif& gif : test::HostileGifs()) {
    if (!gif.regression) continue;
    SCOPED_TRACE(gif.name);
    const Bytes bytes = gif.build();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(ReadFile(regressions / "fuzz_gif" / gif.name), text);
    EXPECT_EQ(ReadFile(regressions / "fuzz_picture" / (std::string("gif_") + gif.name)),
              std::string(1, '\0') + text);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// ---------------------------------------------------------------------------------------------
// Picture paths that are no ordinary readable file (folders, FIFOs and /dev/null are covered with
// the driver's own end-to-end cases): failure lines and the marker.

Bytes SmallGif() {
  GifBuilder b = TwoColorScreen(12, 7);
  b.ImageDescriptor(0, 0, 12, 7);
  b.EmptyImageData();
  return b.Trailer().Bytes();
}

TEST(RobustnessPicturePath, OddFilesGiveTheFailureLinesAndTheMarker) {
  struct Case {
    const char* name;
    const char* picture;
    void (*prepare)(const fs::path& dir);
  };
  const Case cases[] = {
      {"endless device", "zero.bmp",
       [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "zero.bmp"); }},
      {"file whose reads fail", "mem.gif",
       [](const fs::path& d) { fs::create_symlink("/proc/self/mem", d / "mem.gif"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir tmp;
    const fs::path dir = tmp.Path();
    c.prepare(dir);
    const ProgramResult r = RunProgram(dir, {c.picture, (dir / "out.txt").string()}, 60);
    ExpectNormalEnd(r, dir);
    EXPECT_EQ(FirstLines(dir / "out.txt", 2), FailureLines());
  }
}

// The JPEG reader holds the whole file in memory; a huge (here sparse) file must not take the
// machine's memory before the marker is written.
TEST(RobustnessPicturePath, HugeJpegFileGivesTheFailureLinesInBoundedMemory) {
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  const fs::path picture = dir / "huge.jpg";
  WriteFile(picture, {0xFF, 0xD8, 0xFF});
  ASSERT_EQ(truncate(picture.c_str(), off_t{3} << 30), 0);
  const ProgramResult r = RunProgram(dir, {"huge.jpg", (dir / "out.txt").string()});
  ExpectNormalEnd(r, dir);
  EXPECT_EQ(FirstLines(dir / "out.txt", 2), FailureLines());
  EXPECT_LT(r.PeakKiB, 512L * 1024) << "peak " << r.PeakKiB << " KiB";
}

TEST(RobustnessPicturePath, UnreadableFileGivesTheFailureLines) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "root reads every file";
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  WriteFile(dir / "locked.gif", SmallGif());
  fs::permissions(dir / "locked.gif", fs::perms::none);
  const ProgramResult r = RunProgram(dir, {"locked.gif", (dir / "out.txt").string()});
  ExpectNormalEnd(r, dir);
  EXPECT_EQ(FirstLines(dir / "out.txt", 2), FailureLines());
}

// A picture that shrinks and grows while the program reads it: whatever the reader saw, the run
// ends with one of the two outcomes and the marker, never with a crash (a mapped file that shrinks
// would raise SIGBUS).
TEST(RobustnessPicturePath, FileChangingSizeWhileReadStillEndsWithTheMarker) {
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  GifBuilder builder = TwoColorScreen(100, 100);
  for (int i = 0; i < 200; ++i) {
    builder.ImageDescriptor(0, 0, 100, 100);
    AppendLiteralImageData(builder, 100 * 100);
  }
  const Bytes big = builder.Trailer().Bytes();
  const fs::path picture = dir / "moving.gif";
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    WriteFile(picture, big);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
      // Truncate and regrow the file over and over while the run reads it.
      for (int i = 0; !stop; ++i) {
        truncate(picture.c_str(), (i % 2 == 0) ? static_cast<off_t>(100 + round * 50)
                                               : static_cast<off_t>(big.size()));
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 300 * round));
      }
    });
    const ProgramResult r = RunProgram(dir, {"moving.gif", (dir / "out.txt").string()});
    stop = true;
    changer.join();
    ExpectNormalEnd(r, dir);
    const std::string head = FirstLines(dir / "out.txt", 2);
    EXPECT_TRUE(head.rfind(" width=\"100\" height=\"100\"|", 0) == 0 || head == FailureLines())
        << head;
    fs::remove(dir / kMarker);
  }
}

// A caller that closed its end of our standard error: the beep (and the error box) cannot be
// written there, which must not end the run before the marker.
TEST(RobustnessStandardError, ClosedPipeDoesNotStopTheMarker) {
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  for (const char* picture : {"missing.gif", "pic.gif"}) {
    SCOPED_TRACE(picture);
    WriteFile(dir / "pic.gif", SmallGif());
    const ProgramResult r =
        RunProgram(dir, {picture, (dir / "out.txt").string()}, 60, ErrorOutput::ClosedPipe);
    ExpectNormalEnd(r, dir);
    fs::remove(dir / kMarker);
  }
  // The error box cannot be shown either; the exit code still tells.
  const ProgramResult r =
      RunProgram(dir, {"pic.gif", (dir / "no/such/out.txt").string()}, 60, ErrorOutput::ClosedPipe);
  EXPECT_EQ(r.Signal, 0) << "ended by signal " << r.Signal;
  EXPECT_EQ(r.ExitCode, 1);
}

// ---------------------------------------------------------------------------------------------
// Writes of the report or the marker that fail: the error text (after the beep when no size line
// was written), exit code 1, and no half-written marker. A report that fails still gets its
// marker where the marker can be written.

TEST(RobustnessWrites, FailedWritesEndWithTheErrorTextAndExitCode1) {
  struct Case {
    const char* name;
    const char* report;
    void (*prepare)(const fs::path& dir);
    const char* message;
    bool beep;    // no size line was written
    bool marker;  // a whole marker stays in the folder
  };
  const Case cases[] = {
      // The marker beside it fails the same way, and its error is the one shown.
      {"report in a missing folder", "missing/r.txt", nullptr, "Ungültiger Dateiname.", true,
       false},
      {"report name taken by a folder", "folder",
       [](const fs::path& d) { fs::create_directory(d / "folder"); }, "Dateizugriff verweigert.",
       true, true},
      {"marker on a full disk", "out.txt",
       [](const fs::path& d) { fs::create_symlink("/dev/full", d / kMarker); }, "E/A-Fehler 112.",
       false, false},
      {"marker name taken by a folder", "out.txt",
       [](const fs::path& d) { fs::create_directory(d / kMarker); }, "Dateizugriff verweigert.",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir tmp;
    const fs::path dir = tmp.Path();
    WriteFile(dir / "pic.gif", SmallGif());
    if (c.prepare) c.prepare(dir);
    const ProgramResult r = RunProgram(dir, {"pic.gif", (dir / c.report).string()});
    EXPECT_EQ(r.Signal, 0) << "ended by signal " << r.Signal;
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Stdout, "");
    EXPECT_EQ(test::MaskCodePosition(r.Stderr),
              std::string(c.beep ? "\a" : "") +
                  "Anwendungsfehler\nException EInOutError in Modul quorvel bei XXXXXXXX.\n" +
                  c.message + "\n");
    if (c.marker) {
      EXPECT_EQ(ReadFile(dir / kMarker), "\r\n");
    } else {
      EXPECT_FALSE(fs::is_regular_file(dir / kMarker)) << "a marker was left";
    }
  }
}

// Sets environment variables for the programs a test starts and puts the old values back.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        setenv(it->name, it->value.c_str(), 1);
      } else {
        unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// Write and close calls made to fail with a chosen error number (tests/preload/fail_io.cpp).
TEST(RobustnessWrites, FailedWritesAndClosesShowTheTableTextOnlyForMappedNumbers) {
  const struct {
    const char* file;
    const char* call;
    int error;
    const char* message;
  } cases[] = {
      // Unlisted numbers equal to table codes keep their number (EIO is 5, ENETUNREACH 101).
      {"r.txt", "close", EIO, "E/A-Fehler 5."},
      {"r.txt", "write", ENETUNREACH, "E/A-Fehler 101."},
      {"r.txt", "write", ENETDOWN, "E/A-Fehler 100."},
      {"r.txt", "close", EISCONN, "E/A-Fehler 106."},
      {"r.txt", "write", EXDEV, "E/A-Fehler 18."},
      // Mapped numbers take the table's row.
      {"r.txt", "close", EACCES, "Dateizugriff verweigert."},
      {"r.txt", "write", ENOSPC, "E/A-Fehler 112."},
      {"dummy.~qv", "write", EIO, "E/A-Fehler 5."},
      {"dummy.~qv", "close", ENOENT, "Ungültiger Dateiname."},
      {"dummy.~qv", "close", EDQUOT, "E/A-Fehler 112."},
      {"dummy.~qv", "write", EMFILE, "Zu viele geöffnete Dateien."},
  };
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  WriteFile(dir / "pic.gif", SmallGif());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.call + " " + std::to_string(c.error));
    fs::remove(dir / kMarker);
    // A report from an earlier run, longer than the new one: whatever fails, none of it stays.
    test::WriteText(dir / "r.txt", std::string(5000, '#') + " the report of an earlier run\r\n");
    ProgramResult r;
    {
      ScopedEnvironment environment;
      environment.Set("LD_PRELOAD", QUORVEL_FAIL_IO_LIBRARY);
      // A sanitizer build's runtime must otherwise come first.
      const char* asan = std::getenv("ASAN_OPTIONS");
      environment.Set("ASAN_OPTIONS",
                      std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
      environment.Set("QV_FAIL_FILE", c.file);
      environment.Set("QV_FAIL_CALL", c.call);
      environment.Set("QV_FAIL_ERRNO", std::to_string(c.error));
      r = RunProgram(dir, {"pic.gif", (dir / "r.txt").string()});
    }
    EXPECT_EQ(r.ExitCode, 1);
    // The size line reached the writer: no beep.
    EXPECT_EQ(test::MaskCodePosition(r.Stderr),
              std::string("Anwendungsfehler\nException EInOutError in Modul quorvel bei "
                          "XXXXXXXX.\n") +
                  c.message + "\n");
    const bool markerFailed = std::string(c.file) == kMarker;
    // A marker that failed is taken away; a failed report still gets its marker.
    EXPECT_EQ(fs::exists(dir / kMarker), !markerFailed);
    EXPECT_EQ(ReadFile(dir / "r.txt").find("earlier run"), std::string::npos);
  }
}

// A caller that limits the size of the files its children write (ulimit -f): the writes fail like
// on a full disk (the files open, their contents cannot be written), instead of the signal for an
// oversized file ending the run.
TEST(RobustnessWrites, FileSizeLimitEndsWithTheErrorText) {
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  WriteFile(dir / "pic.gif", SmallGif());
  const ProgramResult r =
      RunProgram(dir, {"pic.gif", (dir / "out.txt").string()}, 60, ErrorOutput::Pipe,
                 {"/bin/sh", "-c", "ulimit -f 0; exec \"$0\" \"$@\""});
  EXPECT_EQ(r.Signal, 0) << "ended by signal " << r.Signal;
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("Anwendungsfehler"), std::string::npos) << r.Stderr;
  EXPECT_NE(r.Stderr.find("E/A-Fehler 27"), std::string::npos) << r.Stderr;
  // The marker file could be created but not written: an empty one would tell the caller that
  // the run is complete.
  EXPECT_FALSE(fs::exists(dir / kMarker));
}

TEST(RobustnessWrites, ReadOnlyFolderEndsWithTheErrorText) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "root writes into read-only folders";
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  WriteFile(dir / "pic.gif", SmallGif());
  fs::create_directory(dir / "ro");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  const ProgramResult r = RunProgram(dir, {"pic.gif", (dir / "ro/out.txt").string()});
  EXPECT_EQ(r.Signal, 0) << "ended by signal " << r.Signal;
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Stderr.find("Dateizugriff verweigert"), std::string::npos) << r.Stderr;
  EXPECT_FALSE(fs::exists(dir / "ro" / kMarker));
}

}  // namespace
}  // namespace qv
