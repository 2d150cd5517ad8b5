/*
 * Pins how an in-memory stream bounds its position, and how a short read ends: with a smaller
 * count or an exception, depending on the call.
 */
#include <gtest/gtest.h>

#include "gif/blocks.h"
#include "picture/errors.h"
#include "platform/stream.h"

namespace qv {
namespace {

TEST(MemoryStream, SeeksPastTheEndAndReadsNothingThere) {
  TMemoryStream s(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(s.Seek(10, TSeekOrigin::Current), 10);
  uint8_t b = 0xAA;
  EXPECT_EQ(s.Read(&b, 1), 0);
  EXPECT_EQ(b, 0xAA);
  // From 10, going back 100 would give -90; the position stops at 0.
  EXPECT_EQ(s.Seek(-100, TSeekOrigin::Current), 0);
  EXPECT_EQ(s.Seek(-1, TSeekOrigin::End), 2);
  EXPECT_EQ(s.Read(&b, 5), 1);
  EXPECT_EQ(b, 3);
}

TEST(GifReadRoutines, ReadExactRaisesAndKeepsWhatArrived) {
  TMemoryStream s(std::vector<uint8_t>{1, 2, 3});
  uint8_t buf[4] = {};
  try {
    ReadExact(s, buf, 4);
    FAIL() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Premature end of data");
  }
  // The three bytes that arrived stay consumed, so the stream now stands at its end.
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(buf[2], 3);
  ReadExact(s, buf, 0);  // a count of 0 reads nothing and succeeds
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
}

}  // namespace
}  // namespace qv
