#include "skin/background_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "util/wait_for_tests.h"

namespace quobra::skin {
namespace {

using testing::wait_until;

BackgroundPicture picture_of(std::uint32_t width) { return {width, 1, std::vector<std::uint8_t>(width * 4, 7)}; }

// Waits (bounded) until the worker handed back `count` pictures in all.
std::vector<BackgroundWorker::Finished> take(BackgroundWorker& worker, std::size_t count) {
  std::vector<BackgroundWorker::Finished> all;
  wait_until([&] {
    for (auto& f : worker.take_finished()) all.push_back(std::move(f));
    return all.size() >= count;
  });
  return all;
}

TEST(BackgroundWorker, PaintsEachKeyOnceInOrderAndWakesPerPicture) {
  std::atomic<int> wakes = 0;
  std::atomic<int> runs = 0;
  BackgroundWorker worker([&] { ++wakes; });
  for (std::uint32_t w : {3u, 5u, 3u, 9u}) {
    worker.submit("key-" + std::to_string(w), [&runs, w](const std::atomic<bool>&) {
      ++runs;
      return picture_of(w);
    });
  }
  EXPECT_TRUE(worker.pending("key-9"));
  const auto done = take(worker, 3);
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0].key, "key-3");
  EXPECT_EQ(done[1].key, "key-5");
  EXPECT_EQ(done[2].key, "key-9");
  EXPECT_EQ(done[2].picture.width, 9u);
  EXPECT_EQ(runs.load(), 3);  // the repeated key was not painted twice
  EXPECT_EQ(wakes.load(), 3);
  EXPECT_FALSE(worker.pending("key-3"));
  // Taken pictures can be asked for again.
  worker.submit("key-3", [](const std::atomic<bool>&) { return picture_of(4); });
  EXPECT_EQ(take(worker, 1).at(0).picture.width, 4u);
}

TEST(BackgroundWorker, ClosingDropsWaitingJobsAndJoinsAfterTheRunningOne) {
  std::promise<void> started;
  std::atomic<int> later_runs = 0;
  auto worker = std::make_unique<BackgroundWorker>([] {});
  // The running job lasts until the close has begun: it is told to stop
  // then (bounded, so that a close that never says so fails, not hangs).
  worker->submit("slow", [&started](const std::atomic<bool>& stop) {
    started.set_value();
    EXPECT_TRUE(wait_until([&stop] { return stop.load(); })) << "the close did not say stop";
    return picture_of(1);
  });
  for (int k = 0; k < 5; ++k) worker->submit("later-" + std::to_string(k), [&later_runs](const std::atomic<bool>&) {
    ++later_runs;
    return picture_of(2);
  });
  started.get_future().wait();
  worker.reset();
  EXPECT_EQ(later_runs.load(), 0);
}

// The running job is told to stop when the worker closes: a job that paints
// until told to stop ends, and the close returns, however long it would
// have run.
TEST(BackgroundWorker, ClosingStopsTheRunningJob) {
  std::promise<void> started;
  std::atomic<bool> saw_stop = false;
  auto worker = std::make_unique<BackgroundWorker>([] {});
  worker->submit("endless", [&](const std::atomic<bool>& stop) {
    started.set_value();
    // Bounded, so that a worker that never says stop fails the test instead of hanging it.
    saw_stop = wait_until([&stop] { return stop.load(); });
    return picture_of(1);
  });
  started.get_future().wait();
  worker.reset();
  EXPECT_TRUE(saw_stop);
}

}  // namespace
}  // namespace quobra::skin
