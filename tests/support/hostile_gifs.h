#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::test {

// GIFs built to exhaust a reader: tiny files announcing huge frames, LZW data that expands as far
// as it can, blocks repeated millions of times. One list serves the robustness tests, the fuzz
// regression cases (fuzz/regressions/) and fuzz/measure; fuzz/write_hostile_gifs.cpp writes
// them as files.
enum class HostileUse {
  Test,     // run by the robustness tests (each in a few seconds), and measured
  Measure,  // measured by fuzz/measure only: seconds each, or an outcome the tests state elsewhere
  Large,    // measured only, tens to hundreds of megabytes: generated on demand, never committed
};

struct HostileGif {
  const char* name;  // file name without extension
  HostileUse use;
  bool regression;  // also a fuzz regression case of fuzz_gif and fuzz_picture
  std::vector<uint8_t> (*build)();
  // The frames as announced: every one frameBytes of pixels (after frames of width or height 0
  // took the screen's size). What the reader may hold follows from the pixel budget.
  uint32_t frames;
  uint64_t frameBytes;
  // The report's first line for the Test cases: the size line, or "" for the failure lines.
  const char* firstLine;
};

std::span<const HostileGif> HostileGifs();
const HostileGif* FindHostileGif(const std::string& name);

// The pixel bytes the frames of the GIF can hold together within the budget: frames are kept
// while their sum stays within it, and the first one beyond it ends the load.
uint64_t PixelBytesWithinBudget(const HostileGif& gif, uint64_t budget);

}  // namespace qv::test
