// The marker promise under hostile input and failing files: every run of the built program ends,
// with the failure lines or the size line, and with the marker (or, when a write fails, with the
// error text and exit code 1). Outcomes only; no timings are checked.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/gif_builder.h"
#include "support/lzw_encoder.h"

extern char** environ;

namespace qv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::GifBuilder;

const char kMarker[] = "dummy.~qv";
const char kFailureLine[] = "Es ist ein FEHLER aufgetreten!";

fs::path Program() {
  return fs::path(QUORVEL_BINARY_DIR) / "quorvel";
}

struct RunResult {
  bool exited = false;  // ended by itself, not by a signal or by the safety limit
  int exitCode = -1;
  int signal = 0;
  std::string stderrText;
  long peakKiB = 0;  // peak resident memory of the run
};

enum class ErrorOutput { File, Pipe, ClosedPipe };

// Runs the program in dir with the given arguments, as a caller with the default signal
// dispositions would. Standard error goes to a file, to a pipe (which no file size limit touches),
// or to a pipe whose reading end the caller has already closed. The safety limit only keeps a
// hanging program from stalling the suite; a run that reaches it fails the test as a hang.
RunResult RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                     int limitSeconds = 120, ErrorOutput errorOutput = ErrorOutput::File,
                     const std::vector<std::string>& launcher = {}) {
  RunResult result;
  const fs::path errPath = dir / "stderr.out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int pipeEnds[2] = {-1, -1};
  if (errorOutput != ErrorOutput::File) {
    if (pipe(pipeEnds) != 0) ADD_FAILURE() << "no pipe";
    if (errorOutput == ErrorOutput::ClosedPipe) {
      close(pipeEnds[0]);
      pipeEnds[0] = -1;
    } else {
      posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> argv0 = launcher;
  argv0.push_back(Program().string());
  argv0.insert(argv0.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv0) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pipeEnds[1] >= 0) close(pipeEnds[1]);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return result;
  }
  int status = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      ADD_FAILURE() << "the run did not end (hang)";
      if (pipeEnds[0] >= 0) close(pipeEnds[0]);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.peakKiB = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (errorOutput == ErrorOutput::File) {
    std::ifstream err(errPath, std::ios::binary);
    result.stderrText.assign(std::istreambuf_iterator<char>(err), {});
  } else if (pipeEnds[0] >= 0) {
    // The little the program says fits in the pipe, so it could finish before this read.
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
      result.stderrText.append(chunk, static_cast<size_t>(n));
    close(pipeEnds[0]);
  }
  return result;
}

std::string ReadFile(const fs::path& path) {
  return test::ReadText(path);
}
void WriteFile(const fs::path& path, const Bytes& bytes) {
  test::WriteBytes(path, bytes);
}

// What a normal end looks like: exit code 0 and the marker holding one empty line.
void ExpectNormalEnd(const RunResult& r, const fs::path& dir) {
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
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

// Image data of code size 2 that is only a clear and an end code: the frame keeps its pre-fill.
void AppendEmptyImageData(GifBuilder& b) {
  LzwCodeWriter w(2);
  w.Put(w.ClearCode());
  w.Put(w.EndCode());
  b.U8(2).DataAsSubBlocks(w.Bytes());
}

// Image data of code size 8 without compression: one literal code per pixel, a clear code before
// the table would widen the codes. About 1.1 bytes per pixel.
void AppendLiteralImageData(GifBuilder& b, unsigned pixels) {
  LzwCodeWriter w(8);
  for (unsigned i = 0; i < pixels; ++i) {
    if (i % 254 == 0) w.Put(w.ClearCode());
    w.Put(static_cast<int>((i * 7) & 0xFF));
  }
  w.Put(w.EndCode());
  b.U8(8).DataAsSubBlocks(w.Bytes());
}

// Image data that expands as far as LZW allows: 0, then codes that each name the entry being
// defined (every string one value longer than the last) until the table is full, then `repeats`
// codes of the longest string (4095 values each) at 12 bits.
void AppendExplodingImageData(GifBuilder& b, unsigned repeats) {
  LzwCodeWriter w(2);
  w.Put(w.ClearCode());
  w.Put(0);
  while (w.NextFree() < 4096) w.Put(w.NextFree());
  for (unsigned i = 0; i < repeats; ++i) w.Put(4095);
  w.Put(w.EndCode());
  b.U8(2).DataAsSubBlocks(w.Bytes());
}

// A logical screen of the given size with a two-entry global colour table.
GifBuilder Screen(uint16_t width, uint16_t height) {
  GifBuilder b;
  b.Screen(width, height, 2);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Hostile GIFs: every run ends with the marker, promptly bounded in memory.

struct HostileGif {
  const char* name;
  Bytes (*build)();
  const char* firstLines;  // the size line, or the failure lines when the pixel budget runs out
};
void PrintTo(const HostileGif& g, std::ostream* os) {
  *os << g.name;
}

Bytes HugeFrames(bool transparent) {
  GifBuilder b = Screen(65535, 65535);
  for (int i = 0; i < 8; ++i) {
    if (transparent) b.GraphicControl(0x01, 0, 1);
    b.ImageDescriptor(0, 0, 65535, 65535);
    AppendEmptyImageData(b);
  }
  return b.Trailer().Bytes();
}

// Frames of width or height 0 take the logical screen size, here the largest there is.
Bytes ZeroSizeFramesOnHugeScreen() {
  GifBuilder b = Screen(65535, 65535);
  for (int i = 0; i < 8; ++i) {
    b.GraphicControl(0x01, 0, 1).ImageDescriptor(0, 0, 0, 7);
    AppendEmptyImageData(b);
  }
  return b.Trailer().Bytes();
}

// A frame of a gigabyte, filled almost whole by 380 KB of data (its end code comes just before the
// last pixels).
Bytes ExplodingData() {
  GifBuilder b = Screen(32768, 32768);
  b.ImageDescriptor(0, 0, 32768, 32768);
  AppendExplodingImageData(b, 250000);
  return b.Trailer().Bytes();
}

Bytes ThousandsOfFrames() {
  GifBuilder b = Screen(300, 300);
  for (int i = 0; i < 5000; ++i) {
    b.GraphicControl(0x01, 0, 1).ImageDescriptor(0, 0, 300, 300);
    AppendEmptyImageData(b);
  }
  return b.Trailer().Bytes();
}

Bytes ThousandsOfBigFrames() {
  GifBuilder b = Screen(8000, 8000);
  for (int i = 0; i < 3000; ++i) {
    b.GraphicControl(0x01, 0, 1).ImageDescriptor(0, 0, 8000, 8000);
    AppendExplodingImageData(b, 0);
  }
  return b.Trailer().Bytes();
}

class HostileGifRun : public ::testing::TestWithParam<HostileGif> {};

TEST_P(HostileGifRun, EndsWithAnOutcomeAndTheMarkerInBoundedMemory) {
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  WriteFile(dir / "bad.gif", GetParam().build());
  const RunResult r = RunProgram(dir, {"bad.gif", (dir / "out.txt").string()});
  ExpectNormalEnd(r, dir);
  const std::string head = FirstLines(dir / "out.txt", 2);
  const std::string expected =
      GetParam().firstLines[0] == '\0' ? FailureLines() : std::string(GetParam().firstLines) + "|";
  EXPECT_EQ(head.substr(0, expected.size()), expected);
  // Well under the machine's 24 GiB (the pixel budget of one picture is 2 GiB).
  EXPECT_LT(r.peakKiB, 6L * 1024 * 1024) << "peak " << r.peakKiB << " KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Robustness, HostileGifRun,
    ::testing::Values(
        HostileGif{"HugeFramesZeroFill", [] { return HugeFrames(false); }, ""},
        HostileGif{"HugeFramesTransparentFill", [] { return HugeFrames(true); }, ""},
        HostileGif{"ZeroSizeFramesOnHugeScreen", ZeroSizeFramesOnHugeScreen, ""},
        HostileGif{"ExplodingLzwData", ExplodingData, " width=\"32768\" height=\"32768\""},
        HostileGif{"ThousandsOfFrames", ThousandsOfFrames, " width=\"300\" height=\"300\""},
        HostileGif{"ThousandsOfBigFrames", ThousandsOfBigFrames, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// Picture paths that are no ordinary readable file (folders, FIFOs and /dev/null are covered with
// the driver's own end-to-end cases): failure lines and the marker.

Bytes SmallGif() {
  GifBuilder b = Screen(12, 7);
  b.ImageDescriptor(0, 0, 12, 7);
  AppendEmptyImageData(b);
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
    const RunResult r = RunProgram(dir, {c.picture, (dir / "out.txt").string()}, 60);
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
  const RunResult r = RunProgram(dir, {"huge.jpg", (dir / "out.txt").string()});
  ExpectNormalEnd(r, dir);
  EXPECT_EQ(FirstLines(dir / "out.txt", 2), FailureLines());
  EXPECT_LT(r.peakKiB, 512L * 1024) << "peak " << r.peakKiB << " KiB";
}

TEST(RobustnessPicturePath, UnreadableFileGivesTheFailureLines) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "root reads every file";
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  WriteFile(dir / "locked.gif", SmallGif());
  fs::permissions(dir / "locked.gif", fs::perms::none);
  const RunResult r = RunProgram(dir, {"locked.gif", (dir / "out.txt").string()});
  ExpectNormalEnd(r, dir);
  EXPECT_EQ(FirstLines(dir / "out.txt", 2), FailureLines());
}

// A picture that shrinks and grows while the program reads it: whatever the reader saw, the run
// ends with one of the two outcomes and the marker, never with a crash (a mapped file that shrinks
// would raise SIGBUS).
TEST(RobustnessPicturePath, FileChangingSizeWhileReadStillEndsWithTheMarker) {
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  GifBuilder builder = Screen(100, 100);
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
    const RunResult r = RunProgram(dir, {"moving.gif", (dir / "out.txt").string()});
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
    const RunResult r =
        RunProgram(dir, {picture, (dir / "out.txt").string()}, 60, ErrorOutput::ClosedPipe);
    ExpectNormalEnd(r, dir);
    fs::remove(dir / kMarker);
  }
  // The error box cannot be shown either; the exit code still tells.
  const RunResult r =
      RunProgram(dir, {"pic.gif", (dir / "no/such/out.txt").string()}, 60, ErrorOutput::ClosedPipe);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exitCode, 1);
}

// ---------------------------------------------------------------------------------------------
// Report and marker writes that fail (a missing folder and a folder as report path are covered with
// the driver's own end-to-end cases): the error text, exit code 1, and no half-written marker.

TEST(RobustnessWrites, FailedWritesEndWithTheErrorTextAndExitCode1) {
  struct Case {
    const char* name;
    const char* report;
    void (*prepare)(const fs::path& dir);
    const char* message;
    bool markerWritten;  // the report fails but the marker beside it still gets written
  };
  const Case cases[] = {
      {"full disk", "full.txt",
       [](const fs::path& d) { fs::create_symlink("/dev/full", d / "full.txt"); }, "E/A-Fehler 112",
       true},
      {"marker on a full disk", "out.txt",
       [](const fs::path& d) { fs::create_symlink("/dev/full", d / kMarker); }, "E/A-Fehler 112",
       false},
      {"marker name taken by a folder", "out.txt",
       [](const fs::path& d) { fs::create_directory(d / kMarker); }, "Dateizugriff verweigert",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir tmp;
    const fs::path dir = tmp.Path();
    WriteFile(dir / "pic.gif", SmallGif());
    if (c.prepare) c.prepare(dir);
    const RunResult r = RunProgram(dir, {"pic.gif", (dir / c.report).string()});
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("Anwendungsfehler"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << r.stderrText;
    const fs::path reportDir = (dir / c.report).parent_path();
    const fs::path marker = reportDir / kMarker;
    if (c.markerWritten) {
      EXPECT_EQ(ReadFile(marker), "\r\n");
    } else if (fs::is_regular_file(marker)) {
      ADD_FAILURE() << "a marker was left: " << marker;
    }
  }
}

// A caller that limits the size of the files its children write (ulimit -f): the writes fail like
// on a full disk (the files open, their contents cannot be written), instead of the signal for an
// oversized file ending the run.
TEST(RobustnessWrites, FileSizeLimitEndsWithTheErrorText) {
  const test::TempDir tmp;
  const fs::path dir = tmp.Path();
  WriteFile(dir / "pic.gif", SmallGif());
  const RunResult r =
      RunProgram(dir, {"pic.gif", (dir / "out.txt").string()}, 60, ErrorOutput::Pipe,
                 {"/bin/sh", "-c", "ulimit -f 0; exec \"$0\" \"$@\""});
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("Anwendungsfehler"), std::string::npos) << r.stderrText;
  EXPECT_NE(r.stderrText.find("E/A-Fehler 27"), std::string::npos) << r.stderrText;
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
  const RunResult r = RunProgram(dir, {"pic.gif", (dir / "ro/out.txt").string()});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stderrText.find("Dateizugriff verweigert"), std::string::npos) << r.stderrText;
  EXPECT_FALSE(fs::exists(dir / "ro" / kMarker));
}

}  // namespace
}  // namespace qv
