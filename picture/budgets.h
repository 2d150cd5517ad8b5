#pragma once

#include <cstdint>

namespace qv {

// Bytes of pixels all frames of one picture may hold together (and the most a reader holds of a
// file in memory, or lets a bitmap's declared pixel array need). A tiny file announcing huge frames
// fails with EOutOfMemory instead of exhausting the machine. A build may set its own figure (the
// fuzzers use a small one so that each input runs fast); the failure path stays the same.
#ifdef QUORVEL_PIXEL_BUDGET
inline constexpr uint64_t kPixelBudget = QUORVEL_PIXEL_BUDGET;
#else
inline constexpr uint64_t kPixelBudget = uint64_t{2} << 30;
#endif

}  // namespace qv
