#pragma once

#include "gif/lzw.h"
#include "platform/stream.h"

namespace qv {

// The plain LZW decoder: the decoding context kept literally, one value at a time through the
// output stack. Slow on purpose; the production decoder must behave exactly like it.
void DecodeLzwOracle(TStream& stream, const LzwTarget& target, LzwWarningSink& warnings);

}  // namespace qv
