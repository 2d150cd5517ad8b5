#pragma once

// The threads that check pages or measure pictures (`--jobs`).
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ascii.h"

namespace qv::pages {

// One a core.
inline unsigned DefaultJobs() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// The value of --jobs: a number from 1 to 9999; nothing for anything else.
inline std::optional<unsigned> ParseJobs(std::string_view text) {
  const std::optional<uint32_t> n = AsciiDecimal(text, 4);
  return n && *n > 0 ? std::optional<unsigned>(*n) : std::nullopt;
}

// Calls work(i) for every i in [begin, end) on up to jobs threads, this one among them, and
// returns when every call has returned.
template <typename Work>
void ForEachOnJobs(size_t begin, size_t end, unsigned jobs, Work&& work) {
  std::atomic<size_t> next{begin};
  const auto drain = [&] {
    for (size_t i = next++; i < end; i = next++) work(i);
  };
  std::vector<std::jthread> helpers;
  for (unsigned j = 1; j < jobs && j < end - begin; ++j) helpers.emplace_back(drain);
  drain();
}

}  // namespace qv::pages
