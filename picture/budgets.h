#pragma once

#include <cstdint>

namespace qv {

// The memory a picture may hold, beyond the file itself. A tiny file announcing huge frames, or
// millions of blocks, fails with EOutOfMemory instead of exhausting the machine. A build may set
// its own figures (the fuzzers use small ones so that each input runs fast); the failure path
// stays the same.

// Bytes of pixels all frames of one picture may hold together (and the most a reader holds of a
// file in memory, or lets a bitmap's declared pixel array need).
#ifdef QUORVEL_PIXEL_BUDGET
inline constexpr uint64_t kPixelBudget = QUORVEL_PIXEL_BUDGET;
#else
inline constexpr uint64_t kPixelBudget = uint64_t{2} << 30;
#endif

// Bytes the GIF object model of one picture may hold besides the pixels: frames, extensions,
// their lines and data sub-blocks, and the lists that hold them. A real GIF needs a few KB to a
// few MB (thousands of extensions or lines at most); 256 MiB leaves a hundred times that, and
// keeps pixels, model and file of the largest picture within 2.5 GiB on a small machine.
#ifdef QUORVEL_MODEL_BUDGET
inline constexpr uint64_t kModelBudget = QUORVEL_MODEL_BUDGET;
#else
inline constexpr uint64_t kModelBudget = uint64_t{256} << 20;
#endif

}  // namespace qv
