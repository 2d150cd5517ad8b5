/*
 * Decodes two tiny streams straight through DecodeLzw and checks the pixels, the final stream
 * position and that no warning came.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/lzw.h"

namespace qv {
namespace {

struct RecordingSink : LzwWarningSink {
  std::vector<std::string> messages;
  void Warning(const char* message) override { messages.emplace_back(message); }
};

struct WorkedExample {
  std::vector<uint8_t> data;
  uint32_t width, height;
  std::vector<uint8_t> pixels;
};

TEST(LzwWorkedExamples, DecodeAndConsumeTheWholeData) {
  const WorkedExample cases[] = {
      {{0x02, 0x02, 0x8C, 0x56, 0x00}, 3, 1, {1, 2, 3}},
      {{0x02, 0x02, 0x84, 0x51, 0x00}, 2, 2, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(std::vector<uint8_t>(c.data));
    // No expected pixel is 0xEE, so one left unwritten shows up.
    std::vector<uint8_t> pixels(c.width * c.height, 0xEE);
    RecordingSink sink;
    DecodeLzw(stream, {pixels.data(), c.width, c.height, false, 0xEE}, sink);
    EXPECT_EQ(pixels, c.pixels);
    // One size byte, one length byte, two code bytes and the terminator.
    EXPECT_EQ(stream.Position(), 5);
    EXPECT_TRUE(sink.messages.empty());
  }
}

}  // namespace
}  // namespace qv
