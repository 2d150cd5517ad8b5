// The jobs that measure pictures and check pages: answers handed over in order, done after every
// batch, at most two batches held, and a raising emit ends the run instead of leaving jobs waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pages/jobs.h"

namespace qv::test {
namespace {

TEST(Jobs, HandOverInOrderWithDoneAfterEveryBatch) {
  struct TCase {
    size_t Count, Batch;
    unsigned Jobs;
  };
  for (const TCase c : {TCase{0, 4, 3}, TCase{1, 4, 3}, TCase{10, 4, 1}, TCase{10, 4, 3},
                        TCase{37, 5, 8}, TCase{3, 100, 16}}) {
    SCOPED_TRACE(std::to_string(c.Count) + " items, batches of " + std::to_string(c.Batch) + ", " +
                 std::to_string(c.Jobs) + " jobs");
    std::atomic<size_t> running{0}, mostRunning{0}, taken{0};
    std::atomic<size_t> handedOver{0};
    size_t mostAhead = 0;
    std::vector<size_t> emitted, dones;
    pages::RunInBatches<std::string>(
        c.Count, c.Batch, c.Jobs,
        [&](size_t i) {
          const size_t now = ++running;
          size_t most = mostRunning;
          while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
          }
          ++taken;
          // Early items slow, so that later ones finish first.
          std::this_thread::sleep_for(std::chrono::microseconds(i < 3 ? 3000 : 100));
          --running;
          return "item " + std::to_string(i);
        },
        [&](size_t i, const std::string& answer) {
          EXPECT_EQ(answer, "item " + std::to_string(i));
          emitted.push_back(i);
          ++handedOver;
          mostAhead = std::max(mostAhead, taken - handedOver);
        },
        [&](size_t done) { dones.push_back(done); });
    std::vector<size_t> order(c.Count), expectedDones;
    for (size_t i = 0; i < c.Count; ++i) order[i] = i;
    for (size_t done = c.Batch; done < c.Count; done += c.Batch) expectedDones.push_back(done);
    if (c.Count > 0) expectedDones.push_back(c.Count);
    EXPECT_EQ(emitted, order);
    EXPECT_EQ(dones, expectedDones);
    EXPECT_LE(mostRunning.load(), std::max(1u, c.Jobs));
    EXPECT_LE(mostAhead, 2 * c.Batch);
  }
}

TEST(Jobs, SlowOutputHoldsTheJobsInTheWindow) {
  // Quick items and a slow emit: the jobs fill the window and wait for room again and again.
  std::atomic<size_t> taken{0};
  size_t handedOver = 0, mostAhead = 0;
  std::vector<size_t> emitted;
  pages::RunInBatches<size_t>(
      200, 4, 6,
      [&](size_t i) {
        ++taken;
        return i;
      },
      [&](size_t i, size_t answer) {
        EXPECT_EQ(answer, i);
        emitted.push_back(i);
        ++handedOver;
        mostAhead = std::max(mostAhead, taken - handedOver);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      },
      [](size_t) {});
  ASSERT_EQ(emitted.size(), 200u);
  for (size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], i);
  EXPECT_LE(mostAhead, 8u);
}

TEST(Jobs, RaisingEmitEndsTheRun) {
  std::atomic<size_t> taken{0};
  EXPECT_THROW(pages::RunInBatches<int>(
                   1000, 4, 4,
                   [&](size_t i) {
                     ++taken;
                     return static_cast<int>(i);
                   },
                   [](size_t i, int) {
                     if (i == 5) throw std::runtime_error("disk full");
                   },
                   [](size_t) {}),
               std::runtime_error);
  // The jobs stopped within the window instead of measuring everything.
  EXPECT_LE(taken.load(), 5u + 2 * 4 + 4);
}

}  // namespace
}  // namespace qv::test
