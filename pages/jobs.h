#pragma once

// The threads that check pages or measure pictures (`--jobs`), and the batches every command
// runs its items in.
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

// Answers work(i) for every i in [0, count) on the jobs, a batch of batchSize at a time, and hands
// each batch's answers to emit(i, answer) in order, then calls done(items done so far), before the
// next batch begins: the output keeps the order of the items, and memory stays flat however many
// there are.
template <typename Answer, typename Work, typename Emit, typename Done>
void RunInBatches(size_t count, size_t batchSize, unsigned jobs, Work&& work, Emit&& emit,
                  Done&& done) {
  std::vector<Answer> answers(std::min(batchSize, count));
  for (size_t begin = 0; begin < count; begin += batchSize) {
    const size_t end = std::min(count, begin + batchSize);
    ForEachOnJobs(begin, end, jobs, [&](size_t i) { answers[i - begin] = work(i); });
    for (size_t i = begin; i < end; ++i) {
      emit(i, answers[i - begin]);
      answers[i - begin] = Answer();
    }
    done(end);
  }
}

}  // namespace qv::pages
