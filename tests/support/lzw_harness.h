#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gif/lzw.h"
#include "platform/stream.h"

namespace qv {

using LzwDecodeFn = void (*)(TStream&, const LzwTarget&, LzwWarningSink&);

struct RecordingSink final : LzwWarningSink {
  std::vector<std::string> messages;
  void Warning(const char* message) override { messages.emplace_back(message); }
};

// A memory stream that logs every call the decoder makes (reads with what they delivered,
// seeks, size queries). It can claim more bytes than it holds, so that a read delivers fewer
// than the size promised.
class LoggingStream final : public TStream {
 public:
  LoggingStream(std::vector<uint8_t> bytes, int64_t extraSize)
      : inner_(std::move(bytes)), extraSize_(extraSize) {}

  const char* ClassName() const override { return "LoggingStream"; }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;

  const std::vector<std::string>& Log() const { return log_; }

 private:
  TMemoryStream inner_;
  int64_t extraSize_;
  std::vector<std::string> log_;
};

struct LzwCase {
  std::vector<uint8_t> data;
  uint32_t width = 0;
  uint32_t height = 0;
  bool interlaced = false;
  uint8_t prefill = 0;
  int64_t extraSize = 0;  // what the stream claims beyond its bytes
  uint32_t slack = 0;     // bytes past the frame the production decoder is offered
};

// Everything a decoder run leaves behind.
struct LzwRun {
  std::vector<uint8_t> pixels;
  int64_t position = 0;
  std::vector<std::string> warnings;
  std::string error;  // "ClassName: message", empty when none
  std::vector<std::string> calls;

  bool operator==(const LzwRun&) const = default;
};

LzwRun RunLzw(LzwDecodeFn decode, const LzwCase& c);

// A readable account of where two runs differ (empty when they agree).
std::string DescribeDifference(const LzwRun& expected, const LzwRun& actual);

}  // namespace qv
