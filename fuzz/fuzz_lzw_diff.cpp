// The production LZW decoder against the plain one that follows the decoding context literally:
// on any data both must leave the same pixels, stream position, warnings, errors and stream
// calls. Six leading bytes choose the frame (bit 0 interlaced, the rest the pre-fill value; width
// and height as u16) and how many bytes the stream claims beyond those it holds.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/lzw_harness.h"
#include "support/lzw_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  qv::LzwCase c;
  c.interlaced = (data[0] & 1) != 0;
  c.prefill = data[0] >> 1;
  // Frames up to 511 x 511 keep each run short; bigger ones only repeat the same loops.
  c.width = (data[1] | uint32_t{data[2]} << 8) % 512;
  c.height = (data[3] | uint32_t{data[4]} << 8) % 512;
  c.extraSize = data[5] % 16;
  c.data.assign(data + 6, data + size);
  const qv::LzwRun expected = qv::RunLzw(qv::DecodeLzwOracle, c);
  // The production decoder with and without room past the frame (its frames have it, its tests
  // and other callers may not).
  for (const uint32_t slack : {0u, qv::kLzwSlack}) {
    c.slack = slack;
    const qv::LzwRun actual = qv::RunLzw(qv::DecodeLzw, c);
    if (!(expected == actual)) {
      std::fprintf(stderr, "decoders differ (slack %u):\n%s\n", slack,
                   qv::DescribeDifference(expected, actual).c_str());
      std::abort();
    }
  }
  return 0;
}
