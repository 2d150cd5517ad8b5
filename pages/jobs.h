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

// Answers work(i) for every i in [0, count) on the jobs and hands the answers to emit(i, answer)
// in order, calling done(items done so far) after every batchSize of them and after the last:
// the output keeps the order of the items. The jobs run on while the answers are handed over,
// but at most two batches ahead of the next answer to hand over, so memory stays flat however
// many items there are, and no job waits at a batch's end for the slowest item of the batch.
// emit and done run on this thread.
template <typename Answer, typename Work, typename Emit, typename Done>
void RunInBatches(size_t count, size_t batchSize, unsigned jobs, Work&& work, Emit&& emit,
                  Done&& done) {
  batchSize = std::max<size_t>(batchSize, 1);
  if (jobs <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      emit(i, work(i));
      if ((i + 1) % batchSize == 0 || i + 1 == count) done(i + 1);
    }
    return;
  }
  const size_t window = std::min(count, 2 * batchSize);
  // A slot holds the answer to item i while i is in the window; the jobs and this thread meet
  // on atomics alone, so that items of a few microseconds cost no lock or system call.
  struct TSlot {
    std::optional<Answer> answer;
    std::atomic<bool> ready{false};
  };
  std::vector<TSlot> slots(window);
  std::atomic<size_t> next{0};
  std::atomic<size_t> handedOver{0};  // item i may be worked on once i < handedOver + window
  std::atomic<bool> stopping{false};  // emit or done raised: the jobs take no more items
  const auto job = [&] {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= count) return;
      for (size_t seen = handedOver.load(); i >= seen + window; seen = handedOver.load())
        handedOver.wait(seen);
      if (stopping) return;
      TSlot& slot = slots[i % window];
      slot.answer = work(i);
      slot.ready.store(true, std::memory_order_release);
      slot.ready.notify_one();
    }
  };
  std::vector<std::jthread> helpers;
  const size_t threads = std::min<size_t>(jobs, count);
  helpers.reserve(threads);
  for (size_t j = 0; j < threads; ++j) helpers.emplace_back(job);
  try {
    for (size_t i = 0; i < count; ++i) {
      TSlot& slot = slots[i % window];
      slot.ready.wait(false, std::memory_order_acquire);
      Answer answer = std::move(*slot.answer);
      slot.answer.reset();
      slot.ready.store(false, std::memory_order_relaxed);
      handedOver.store(i + 1, std::memory_order_release);
      handedOver.notify_all();
      emit(i, answer);
      if ((i + 1) % batchSize == 0 || i + 1 == count) done(i + 1);
    }
  } catch (...) {
    // Every job waiting for room goes on and finds the run stopped.
    stopping = true;
    handedOver.store(count);
    handedOver.notify_all();
    throw;
  }
}

}  // namespace qv::pages
