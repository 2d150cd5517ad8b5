#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/text_file.h"
#include "support/files.h"
#include "support/sanitizers.h"

namespace qv {
namespace {

using test::TempDir;

// The error a writer raises for a path, as (code, message); (0, "") when all went well.
std::pair<int, std::string> WriteOutcome(const std::string& path) {
  try {
    TTextFileWriter w;
    w.Open(path);
    w.WriteLine("x");
    w.Close();
  } catch (const EInOutError& e) {
    return {e.ErrorCode(), e.Message()};
  }
  return {0, ""};
}

TEST(TextFileWriter, WritesCrLfLinesAndTruncates) {
  const TempDir dir;
  test::WriteText(dir / "r.txt", "an older and much longer report\r\n\r\n");
  TTextFileWriter w;
  w.Open(dir / "r.txt");
  w.WriteLine(" width=\"1\"");
  w.WriteLine("");
  w.WriteLine("\xe4\xf6\xfc");  // 8-bit text goes out byte for byte
  w.Close();
  EXPECT_EQ(test::ReadText(dir / "r.txt"), " width=\"1\"\r\n\r\n\xe4\xf6\xfc\r\n");
}

TEST(TextFileWriter, LongLinesPassTheBufferWhole) {
  const TempDir dir;
  const std::string line(10'000, 'a');
  TTextFileWriter w;
  w.Open(dir / "r.txt");
  w.WriteLine(line);
  w.WriteLine(line);
  w.Close();
  EXPECT_EQ(test::ReadText(dir / "r.txt"), line + "\r\n" + line + "\r\n");
}

TEST(TextFileWriter, FailuresRaiseTheTablesCodes) {
  const TempDir dir;
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  test::WriteText(dir / "file", "");
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  const struct {
    std::string path;
    int code;
    const char* message;
  } cases[] = {
      {dir / "missing/r.txt", 3, "Ungültiger Dateiname"},
      {dir / "file/r.txt", 3, "Ungültiger Dateiname"},
      {dir / std::string(300, 'n'), 3, "Ungültiger Dateiname"},
      {dir / "loop", 3, "Ungültiger Dateiname"},  // a link that points at itself
      {dir / "folder", 5, "Dateizugriff verweigert"},
      {dir / "fifo", 6, "E/A-Fehler 6"},     // no reader: refused at once instead of waiting
      {"/dev/full", 112, "E/A-Fehler 112"},  // the failed flush at close counts
  };
  for (const auto& c : cases) {
    const auto [code, message] = WriteOutcome(c.path);
    EXPECT_EQ(code, c.code) << c.path;
    EXPECT_EQ(message, c.message) << c.path;
  }
}

TEST(TextFileWriter, AReadOnlyPlaceIsRefused) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "root writes everywhere";
  const TempDir dir;
  ASSERT_EQ(mkdir((dir / "ro").c_str(), 0500), 0);
  test::WriteText(dir / "locked.txt", "");
  ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0400), 0);
  EXPECT_EQ(WriteOutcome(dir / "ro/r.txt").first, 5);
  EXPECT_EQ(WriteOutcome(dir / "locked.txt").first, 5);
}

// Without a free descriptor the open fails with the table's own code for it.
TEST(TextFileWriter, NoFreeDescriptorRaisesCode4) {
  // The sanitizers' own checks open pipes, and fail without a free descriptor.
  if (test::kAddressSanitizer) GTEST_SKIP() << "the sanitizer runtime needs descriptors";
  const TempDir dir;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const auto outcome = WriteOutcome(dir / "r.txt");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(outcome, (std::pair<int, std::string>{4, "Zu viele geöffnete Dateien"}));
}

}  // namespace
}  // namespace qv
