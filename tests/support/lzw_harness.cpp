/*
 * Runs an LZW decoder on a test case and records all it leaves behind, so that two decoders can be
 * compared. RunLzw feeds the data through a LoggingStream, which passes calls on to a memory
 * stream and notes each one, and collects warnings in a sink. DescribeDifference then reports,
 * field by field, where two such records part.
 */
#include "support/lzw_harness.h"

#include <sstream>

#include "platform/errors.h"
#include "support/lzw_oracle.h"

namespace qv {

int64_t LoggingStream::Read(void* buffer, int64_t count) {
  // Asked of the inner stream, so the query does not show up in the log.
  const int64_t at = inner_.Position();
  const int64_t got = inner_.Read(buffer, count);
  log_.push_back("read " + std::to_string(count) + " at " + std::to_string(at) + " got " +
                 std::to_string(got));
  return got;
}

int64_t LoggingStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t to = inner_.Seek(offset, origin);
  log_.push_back("seek " + std::to_string(offset) + "/" + std::to_string(static_cast<int>(origin)) +
                 " to " + std::to_string(to));
  return to;
}

int64_t LoggingStream::Size() {
  log_.push_back("size");
  // Only this answer includes the extra bytes; Read and Seek go by what the inner stream really
  // holds.
  return inner_.Size() + extraSize_;
}

LzwRun RunLzw(LzwDecodeFn decode, const LzwCase& c) {
  LzwRun run;
  // The oracle writes over a pre-filled frame; the decoder writes every byte itself, so it gets a
  // frame holding anything but the pre-fill value (a byte it missed shows as a difference), and
  // the case's slack after it.
  const bool oracle = decode == DecodeLzwOracle;
  const size_t count = static_cast<size_t>(c.width) * c.height;
  const uint32_t slack = oracle ? 0 : c.slack;
  std::vector<uint8_t> buffer(count + slack, oracle ? c.prefill : static_cast<uint8_t>(~c.prefill));
  LoggingStream stream(c.data, c.extraSize);
  RecordingSink sink;
  const LzwTarget target{
      count == 0 ? nullptr : buffer.data(), c.width, c.height, c.interlaced, c.prefill, slack};
  // An exception becomes text in the record, so the pixels and position reached before a failure
  // are still compared.
  try {
    decode(stream, target, sink);
  } catch (const Exception& e) {
    run.error = std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    run.error = std::string("std::exception: ") + e.what();
  }
  // The slack is left out, so runs with and without it have the same number of pixels.
  run.pixels.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
  // This query adds a line to the log, so it must come before the log is copied; otherwise the pop
  // below would drop one of the decoder's own calls.
  run.position = stream.Position();
  run.warnings = sink.messages;
  run.calls = stream.Log();
  run.calls.pop_back();  // the Position() query just above
  return run;
}

std::string DescribeDifference(const LzwRun& expected, const LzwRun& actual) {
  std::ostringstream out;
  if (expected.error != actual.error) {
    out << "error '" << expected.error << "' vs '" << actual.error << "'\n";
  }
  if (expected.position != actual.position) {
    out << "position " << expected.position << " vs " << actual.position << "\n";
  }
  if (expected.warnings != actual.warnings) {
    out << "warnings " << expected.warnings.size() << " vs " << actual.warnings.size() << "\n";
  }
  if (expected.pixels != actual.pixels) {
    // Both runs are indexed by the expected size, so they must come from frames of the same width
    // and height.
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
      if (expected.pixels[i] != actual.pixels[i]) {
        out << "first differing pixel " << i << ": " << int{expected.pixels[i]} << " vs "
            << int{actual.pixels[i]} << "\n";
        break;
      }
    }
  }
  if (expected.calls != actual.calls) {
    // Finds the first call where the logs part; if one log is merely the start of the other, the
    // shorter side shows as "(none)".
    const size_t n = std::min(expected.calls.size(), actual.calls.size());
    size_t i = 0;
    while (i < n && expected.calls[i] == actual.calls[i]) ++i;
    out << "stream calls differ at " << i << ": '"
        << (i < expected.calls.size() ? expected.calls[i] : "(none)") << "' vs '"
        << (i < actual.calls.size() ? actual.calls[i] : "(none)") << "'\n";
  }
  return out.str();
}

}  // namespace qv
