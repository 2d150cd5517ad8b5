#pragma once

// The threads that check pages or measure pictures (`--jobs`), and the batches every command
// runs its items in.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  // A slot holds the answer to item i while i is in the window. The jobs and this thread meet on
  // atomics; they sleep on a condition variable only when one has to wait for the other (this
  // thread for an answer not yet there, a job for room in the window), and the other side takes
  // the lock to wake it only then, so that items of a few microseconds cost no lock. The waiting
  // side publishes that it waits before it tests, the other side publishes its change before it
  // looks for waiters (both sequentially consistent): one of them sees the other.
  struct TSlot {
    std::optional<Answer> answer;
    std::atomic<bool> ready{false};
  };
  std::vector<TSlot> slots(window);
  std::atomic<size_t> next{0};
  std::atomic<size_t> handedOver{0};  // item i may be worked on once i < handedOver + window
  std::atomic<bool> stopping{false};  // emit or done raised: the jobs take no more items
  constexpr size_t kNobody = SIZE_MAX;
  std::atomic<size_t> awaited{kNobody};   // the item this thread sleeps for
  std::atomic<size_t> waitingForRoom{0};  // jobs asleep until the window moves
  std::mutex mutex;
  std::condition_variable answered, room;
  const auto job = [&] {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= count) return;
      if (i >= handedOver.load() + window) {
        std::unique_lock lock(mutex);
        ++waitingForRoom;
        room.wait(lock, [&] { return i < handedOver.load() + window; });
        --waitingForRoom;
      }
      if (stopping) return;
      TSlot& slot = slots[i % window];
      slot.answer = work(i);
      slot.ready.store(true);
      if (awaited.load() == i) {
        { const std::lock_guard lock(mutex); }
        answered.notify_one();
      }
    }
  };
  // The window moves on (or the run stops): wake the jobs that wait for room, once an eighth of
  // the window has come free. Waking them at every item, when the output is what holds them up,
  // had them all wake and sleep again for each answer handed over; every stretch of the window's
  // length holds such a step, so a job waits at most an eighth of a window longer.
  const size_t roomStep = std::max<size_t>(1, window / 8);
  const auto moveWindow = [&](size_t to) {
    handedOver.store(to);
    if ((to % roomStep == 0 || to == count || stopping) && waitingForRoom.load() > 0) {
      { const std::lock_guard lock(mutex); }
      room.notify_all();
    }
  };
  std::vector<std::jthread> helpers;
  const size_t threads = std::min<size_t>(jobs, count);
  helpers.reserve(threads);
  for (size_t j = 0; j < threads; ++j) helpers.emplace_back(job);
  try {
    for (size_t i = 0; i < count; ++i) {
      TSlot& slot = slots[i % window];
      if (!slot.ready.load()) {
        std::unique_lock lock(mutex);
        awaited.store(i);
        answered.wait(lock, [&] { return slot.ready.load(); });
        awaited.store(kNobody);
      }
      Answer answer = std::move(*slot.answer);
      slot.answer.reset();
      slot.ready.store(false);
      moveWindow(i + 1);
      emit(i, answer);
      if ((i + 1) % batchSize == 0 || i + 1 == count) done(i + 1);
    }
  } catch (...) {
    // Every job waiting for room goes on and finds the run stopped.
    stopping = true;
    moveWindow(count);
    throw;
  }
}

}  // namespace qv::pages
