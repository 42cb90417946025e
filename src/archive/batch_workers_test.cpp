// The reused batch threads: every job of a round runs once, on the thread of
// its index, and a round ends only when all its jobs have.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "workers/batch_workers.h"

namespace quobra {
namespace {

TEST(BatchWorkers, RoundsOfEverySizeRunEachJobOnceOnItsOwnThread) {
  auto workers = BatchWorkers::start(6);
  ASSERT_TRUE(workers);
  ASSERT_EQ((*workers)->size(), 6u);
  std::vector<std::thread::id> first_thread(6);
  for (int round = 0; round < 200; ++round) {
    const std::size_t jobs = static_cast<std::size_t>(round % 7);  // 0 to 6, a round of 0 runs nothing
    std::vector<int> runs(6, 0);
    std::atomic<int> ended{0};
    (*workers)->run(jobs, [&](std::size_t i) {
      if (i == 0 && round % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow job
      ++runs[i];
      if (first_thread[i] == std::thread::id{}) first_thread[i] = std::this_thread::get_id();
      EXPECT_EQ(first_thread[i], std::this_thread::get_id());
      ended.fetch_add(1);
    });
    EXPECT_EQ(ended.load(), static_cast<int>(jobs));  // nothing of the round is still running
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(runs[i], i < jobs ? 1 : 0) << round << " " << i;
  }
  for (std::size_t i = 0; i < 6; ++i)
    for (std::size_t j = i + 1; j < 6; ++j) EXPECT_NE(first_thread[i], first_thread[j]);
}

TEST(BatchWorkers, UnusedWorkersEndCleanly) {
  auto workers = BatchWorkers::start(3);
  ASSERT_TRUE(workers);
  workers->reset();  // never given a round
}

}  // namespace
}  // namespace quobra
