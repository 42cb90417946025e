#include "util/job_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "util/progress_state.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {
using testing::wait_until;

TEST(JobFrames, AsksOnceForTheStartAndOnceForTheEnd) {
  std::atomic<int> wakes{0};
  {
    JobFrames frames([&] { ++wakes; });
    EXPECT_EQ(wakes.load(), 1) << "the start";
    frames.finished();
    frames.finished();
    EXPECT_EQ(wakes.load(), 2) << "the end, once";
  }
  EXPECT_EQ(wakes.load(), 2) << "going away asks for nothing";
  JobFrames silent{JobFrames::Wake{}};
  silent.finished();  // no window to wake: harmless
}

TEST(JobFrames, AsksOnceForEachMoveOfTheFigureAndNotOtherwise) {
  std::atomic<int> wakes{0};
  std::atomic<std::uint64_t> figure{0};
  std::atomic<int> reads{0};
  std::optional<JobFrames> frames;
  frames.emplace([&] { ++wakes; },
                 [&] {
                   ++reads;
                   return figure.load();
                 });
  ASSERT_EQ(wakes.load(), 1);
  // A figure that stays where it is brings no frame, however often it is read.
  ASSERT_TRUE(wait_until([&] { return reads.load() >= 5; }));
  EXPECT_EQ(wakes.load(), 1);
  figure.store(7);
  ASSERT_TRUE(wait_until([&] { return wakes.load() == 2; }));
  const int seen = reads.load();
  ASSERT_TRUE(wait_until([&] { return reads.load() >= seen + 5; }));
  EXPECT_EQ(wakes.load(), 2) << "one frame per move";
  frames->finished();
  EXPECT_EQ(wakes.load(), 3);
  // The watch ended with the end's wake: a later move asks for nothing.
  figure.store(8);
  frames.reset();
  EXPECT_EQ(wakes.load(), 3);
}

TEST(JobFrames, PercentFigureFollowsWholePercentsAndThePhase) {
  struct Case {
    std::uint64_t done, total;
    std::uint8_t phase;
    std::uint64_t figure;
  } cases[] = {
      {0, 0, 0, 0},        // nothing counted yet
      {5, 0, 0, 0},        // done without a total
      {1, 200, 0, 0},      // half a percent: the figure has not moved
      {2, 200, 0, 1},
      {99, 100, 0, 99},
      {150, 100, 0, 100},  // done past the total
      {~0ull, ~0ull, 0, 100},
      {50, 100, 2, (2ull << 32) | 50},
  };
  for (const auto& c : cases) {
    BYTES_DONE.store(c.done);
    BYTES_TOTAL.store(c.total);
    PROGRESS_PHASE.store(c.phase);
    EXPECT_EQ(percent_progress_figure(), c.figure) << c.done << " of " << c.total;
  }
  BYTES_DONE.store(0);
  BYTES_TOTAL.store(0);
  PROGRESS_PHASE.store(0);
}

}  // namespace
}  // namespace quobra
