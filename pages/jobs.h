#pragma once

// The threads that check pages or measure pictures (`--jobs`), and the batches every command
// runs its items in.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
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
  std::vector<std::optional<Answer>> slots(window);
  std::mutex mutex;
  std::condition_variable answered;  // the answer to hand over next has come
  std::condition_variable room;      // the window moved on, or the run stops
  size_t next = 0;                   // the next item to take
  size_t handedOver = 0;
  bool stopping = false;  // emit or done raised: the jobs take no more items
  const auto job = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      room.wait(lock, [&] { return stopping || next >= count || next < handedOver + window; });
      if (stopping || next >= count) return;
      const size_t i = next++;
      if (next == count) room.notify_all();  // the jobs waiting for room have nothing to take
      lock.unlock();
      Answer answer = work(i);
      lock.lock();
      slots[i % window] = std::move(answer);
      if (i == handedOver) answered.notify_one();
    }
  };
  std::vector<std::jthread> helpers;
  const size_t threads = std::min<size_t>(jobs, count);
  helpers.reserve(threads);
  for (size_t j = 0; j < threads; ++j) helpers.emplace_back(job);
  try {
    while (handedOver < count) {
      std::unique_lock lock(mutex);
      std::optional<Answer>& slot = slots[handedOver % window];
      answered.wait(lock, [&] { return slot.has_value(); });
      Answer answer = std::move(*slot);
      slot.reset();
      const size_t i = handedOver++;
      lock.unlock();
      room.notify_one();
      emit(i, answer);
      if (handedOver % batchSize == 0 || handedOver == count) done(handedOver);
    }
  } catch (...) {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    room.notify_all();
    throw;
  }
}

}  // namespace qv::pages
