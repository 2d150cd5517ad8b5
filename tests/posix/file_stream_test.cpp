/*
 * Checks the buffered file stream against real files: the bytes it returns, its position after
 * seeks, and which paths it refuses to open. Reads return the number of bytes delivered, so a
 * short count or 0 marks the end without an exception, while a refused path throws from the
 * constructor. The in-memory stream serves as the model for seeking. The size is fixed when the
 * file is opened, even if the file changes later.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "support/files.h"

namespace qv {
namespace {

using test::TempDir;

// The i / 256 term shifts the pattern by one in every block of 256: byte 0 is 0 and byte 256 is 1.
// Data taken from the wrong block therefore does not compare equal by chance.
std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
  return bytes;
}

TEST(FileStream, ReadsSmallAndLargePiecesAcrossTheBuffer) {
  const TempDir dir;
  const std::vector<uint8_t> bytes = Counting(200'000);
  test::WriteBytes(dir / "f.bin", bytes);
  TFileStream s(dir / "f.bin");
  EXPECT_EQ(s.Size(), 200'000);

  std::vector<uint8_t> got;
  uint8_t one = 0;
  for (int i = 0; i < 70'000; ++i) {  // one-byte reads across the first buffer's end
    ASSERT_EQ(s.Read(&one, 1), 1);
    got.push_back(one);
  }
  std::vector<uint8_t> big(100'000);
  // Starts at byte 70,000 and ends at 170,000, which leaves 30,000 of the 200,000 for the next
  // read of the same length.
  ASSERT_EQ(s.Read(big.data(), 100'000), 100'000);
  got.insert(got.end(), big.begin(), big.end());
  ASSERT_EQ(s.Read(big.data(), 100'000), 30'000);  // the rest
  got.insert(got.end(), big.begin(), big.begin() + 30'000);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(s.Read(&one, 1), 0);
}

TEST(FileStream, SeeksLikeTheMemoryStream) {
  const TempDir dir;
  test::WriteBytes(dir / "f.bin", {1, 2, 3});
  TFileStream s(dir / "f.bin");
  TMemoryStream m(std::vector<uint8_t>{1, 2, 3});
  // The moves build on each other, since each starts where the previous read ended. Several aim
  // before the start or past the end, and both streams must then agree on the resulting position.
  const struct {
    int64_t offset;
    TSeekOrigin origin;
  } moves[] = {{10, TSeekOrigin::Current}, {-100, TSeekOrigin::Current},
               {-1, TSeekOrigin::End},     {1, TSeekOrigin::Beginning},
               {5, TSeekOrigin::End},      {-2, TSeekOrigin::Current}};
  for (const auto& mv : moves) {
    ASSERT_EQ(s.Seek(mv.offset, mv.origin), m.Seek(mv.offset, mv.origin));
    // Zeroed so that bytes a short read leaves untouched compare equal as well.
    uint8_t a[4] = {}, b[4] = {};
    const int64_t pos = s.Position();
    ASSERT_EQ(s.Read(a, 4), m.Read(b, 4)) << "at " << pos;
    EXPECT_EQ(std::vector<uint8_t>(a, a + 4), std::vector<uint8_t>(b, b + 4));
    EXPECT_EQ(s.Position(), m.Position());
  }
}

TEST(FileStream, ReadsBackAfterSeekingIntoTheBuffer) {
  const TempDir dir;
  const std::vector<uint8_t> bytes = Counting(1000);
  test::WriteBytes(dir / "f.bin", bytes);
  TFileStream s(dir / "f.bin");
  uint8_t b[10];
  ASSERT_EQ(s.Read(b, 10), 10);
  s.SetPosition(500);
  ASSERT_EQ(s.Read(b, 10), 10);
  EXPECT_EQ(b[0], bytes[500]);
  // Goes back to a place read earlier. Bytes 3 and 500 differ (93 and 141), so data left over from
  // the previous read would be noticed.
  s.SetPosition(3);
  ASSERT_EQ(s.Read(b, 1), 1);
  EXPECT_EQ(b[0], bytes[3]);
}

TEST(FileStream, AFileThatShrinksGivesShortReads) {
  const TempDir dir;
  test::WriteBytes(dir / "f.bin", Counting(300'000));
  TFileStream s(dir / "f.bin");
  ASSERT_EQ(truncate((dir / "f.bin").c_str(), 1000), 0);
  std::vector<uint8_t> buf(300'000);
  EXPECT_EQ(s.Read(buf.data(), 300'000), 1000);
  // Position 2000 is inside the size noted at open but past the real end at 1000, so the read
  // gives 0 bytes and no error.
  s.SetPosition(2000);
  uint8_t one = 0;
  EXPECT_EQ(s.Read(&one, 1), 0);
  EXPECT_EQ(s.Size(), 300'000);  // taken at open
}

TEST(FileStream, OpensOnlyRegularFilesAndNeverWaits) {
  const TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo.gif").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder.gif").c_str(), 0700), 0);
  for (const std::string& path : {dir / "missing.gif", dir / "fifo.gif", dir / "folder.gif",
                                  std::string("/dev/null"), std::string("/dev/zero")}) {
    // The braces matter: with parentheses this statement would declare a variable named path
    // instead of opening the file.
    EXPECT_THROW(TFileStream{path}, EFOpenError) << path;
  }
}

TEST(FileStream, RefusesAnUnreadableFile) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "root reads every file";
  const TempDir dir;
  test::WriteBytes(dir / "f.bmp", {1});
  // Takes away the read permission only; the file can still be deleted with its folder, since that
  // depends on the folder's rights.
  ASSERT_EQ(chmod((dir / "f.bmp").c_str(), 0), 0);
  EXPECT_THROW(TFileStream{dir / "f.bmp"}, EFOpenError);
}

}  // namespace
}  // namespace qv
