/*
 * Drives the text writer against real files in temporary folders and checks the mapping from
 * system errors to codes and messages. The success tests write lines, close, and compare the file
 * byte for byte. The failure tests go through WriteOutcome, which runs a whole open, write and
 * close and turns the raised error into a pair that can be compared. The last test calls the two
 * mapping functions directly, without touching the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/text_file.h"
#include "support/files.h"

namespace qv {
namespace {

using test::TempDir;

// The error a writer raises for a path, as (code, message); (0, "") when all went well.
std::pair<int, std::string> WriteOutcome(const std::string& path) {
  // Close stays inside the try, because a buffered line may reach the device only then: the
  // /dev/full case expects its error from there.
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
  // The old text has 35 bytes and the new one 19, so without truncation 16 old bytes would remain
  // at the end.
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
  // The first three paths fail with different system errors (ENOENT, ENOTDIR, and ENAMETOOLONG for
  // a name over 255 bytes) but share code 3.
  const struct {
    std::string path;
    int code;
    const char* message;
  } cases[] = {
      {dir / "missing/r.txt", 3, "Ungültiger Dateiname"},
      {dir / "file/r.txt", 3, "Ungültiger Dateiname"},
      {dir / std::string(300, 'n'), 3, "Ungültiger Dateiname"},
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
  // Root passes over permission bits, so neither refusal below would happen.
  if (test::RunningAsRoot()) GTEST_SKIP() << "root writes everywhere";
  const TempDir dir;
  // Mode 0500 lets the folder be entered but no file be created in it; locked.txt lies in a
  // writable folder, so there the file's own mode refuses.
  ASSERT_EQ(mkdir((dir / "ro").c_str(), 0500), 0);
  test::WriteText(dir / "locked.txt", "");
  ASSERT_EQ(chmod((dir / "locked.txt").c_str(), 0400), 0);
  EXPECT_EQ(WriteOutcome(dir / "ro/r.txt").first, 5);
  EXPECT_EQ(WriteOutcome(dir / "locked.txt").first, 5);
}

TEST(InOutError, MapsSystemErrorsOntoTheTable) {
  // Several system errors share one code; EIO, the last, comes back as its own number.
  const struct {
    int err;
    int code;
  } cases[] = {{ENOENT, 3},   {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},    {EACCES, 5},
               {EPERM, 5},    {EROFS, 5},    {EISDIR, 5},       {EMFILE, 4},   {ENFILE, 4},
               {ENOSPC, 112}, {EDQUOT, 112}, {EBUSY, 32},       {ETXTBSY, 32}, {EIO, EIO}};
  for (const auto& c : cases) EXPECT_EQ(InOutErrorCode(c.err), c.code) << c.err;

  // Codes 32 and 112 have no text of their own and get the general one with the number.
  const struct {
    int code;
    const char* message;
  } messages[] = {{2, "Datei nicht gefunden"},
                  {3, "Ungültiger Dateiname"},
                  {4, "Zu viele geöffnete Dateien"},
                  {5, "Dateizugriff verweigert"},
                  {100, "Versuch hinter dem Dateiende zu lesen"},
                  {101, "Zu wenig Speicherplatz"},
                  {106, "Ungültige numerische Eingabe"},
                  {32, "E/A-Fehler 32"},
                  {112, "E/A-Fehler 112"}};
  for (const auto& m : messages) EXPECT_EQ(InOutErrorMessage(m.code), m.message) << m.code;
}

}  // namespace
}  // namespace qv
