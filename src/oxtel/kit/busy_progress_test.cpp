#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "i18n/translate.h"
#include "oxtel/kit/busy_progress.h"

namespace quobra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(BusyProgress, TargetPercentageNeverReachesOneHundred) {
  struct Case {
    std::uint64_t done, total;
    float percent;
  } cases[] = {
      {0, 0, 0},                    // a job that does not count
      {5, 0, 99},                   // the total guarded as 1: all of it counted
      {0, 1000, 0},
      {500, 1000, 49.5f},
      {1000, 1000, 99},             // all counted: 99 until the job ends
      {5000, 1000, 99},             // done beyond total is clamped
      {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(), 99},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(busy_target_percentage(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

TEST(BusyProgress, EasingMovesByOneMinusExpOfFourteenSteps) {
  EXPECT_NEAR(ease_shown_progress(0, 99, 1.0 / 30), 99 * (1 - std::exp(-14.0 / 30)), 1e-4);
  // Steps are held to 0.001 … 1 second: a stalled frame does not overshoot,
  // a zero or broken step still moves a little.
  EXPECT_NEAR(ease_shown_progress(0, 99, 30), 99 * (1 - std::exp(-14.0)), 1e-4);
  EXPECT_NEAR(ease_shown_progress(0, 99, 0), 99 * (1 - std::exp(-0.014)), 1e-4);
  EXPECT_NEAR(ease_shown_progress(0, 99, -5), 99 * (1 - std::exp(-0.014)), 1e-4);
  EXPECT_NEAR(ease_shown_progress(0, 99, std::nan("")), 99 * (1 - std::exp(-0.014)), 1e-4);
  EXPECT_LE(ease_shown_progress(98.9f, 99, 1), 99);
  // A new job starts from 0 and never shows more than the target.
  float shown = 0;
  for (int i = 0; i < 300; ++i) shown = ease_shown_progress(shown, 40, 1.0 / 30);
  EXPECT_NEAR(shown, 40, 1e-3);
}

TEST(BusyProgress, DetailLineWithAndWithoutAnEstimate) {
  CURRENT_LANGUAGE = 0;
  struct Case {
    std::uint64_t done, total;
    double elapsed;
    const char* line;
  } cases[] = {
      {120'000'000, 480'000'000, 30, "120.0 MB of 480.0 MB  \u00b7  30 s  \u00b7  1.5 min left"},
      {1'000, 1'000'000, 2, "1 KB of 1.0 MB  \u00b7  2 s  \u00b7  33.3 min left"},
      {1'000, 1'000'000, 10, "1 KB of 1.0 MB  \u00b7  10 s  \u00b7  2.8 h left"},
      {400, 1'000, 6, "400 B of 1 KB  \u00b7  6 s  \u00b7  9 s left"},
      // Nothing counted yet, or all of it: no estimate.
      {0, 1'000'000, 4, "0 B of 1.0 MB  \u00b7  4 s"},
      {1'000'000, 1'000'000, 4, "1.0 MB of 1.0 MB  \u00b7  4 s"},
      {2'000'000, 1'000'000, 4, "1.0 MB of 1.0 MB  \u00b7  4 s"},
      // A job that does not count its bytes.
      {0, 0, 3, "0 B of 0 B  \u00b7  3 s"},
      {7, 0, 3, "0 B of 0 B  \u00b7  3 s"},
      // A clock that cannot measure gives 0 s.
      {0, 10, -1, "0 B of 10 B  \u00b7  0 s"},
      {0, 10, std::nan(""), "0 B of 10 B  \u00b7  0 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(busy_detail_line(c.done, c.total, c.elapsed), c.line);
  // The estimate itself: R = E × (T − D) ÷ D.
  EXPECT_DOUBLE_EQ(*busy_seconds_left(1'000, 1'000'000, 2), 1'998);
  EXPECT_DOUBLE_EQ(*busy_seconds_left(1'000, 1'000'000, 10), 9'990);
}

TEST(BusyProgress, ReadsWaitAThirdOfASecondOtherJobsShowAtOnce) {
  const Clock::time_point t0{1000s};
  struct Case {
    JobKind kind;
    Clock::duration since;
    bool waits;
  } cases[] = {
      {JobKind::Reading, 0ms, true},
      {JobKind::Reading, 299'999'999ns, true},
      {JobKind::Reading, 300ms, false},
      {JobKind::Reading, 2s, false},
      {JobKind::Reading, -1s, true},  // a start the clock places in the future counts as 0 s
      {JobKind::Extracting, 0ms, false},
      {JobKind::Opening, 10ms, false},
  };
  for (const Case& c : cases) EXPECT_EQ(busy_overlay_waits(c.kind, t0, t0 + c.since), c.waits);
  EXPECT_EQ(busy_elapsed_seconds(t0, t0 - 1s), 0);
  EXPECT_DOUBLE_EQ(busy_elapsed_seconds(t0, t0 + 1500ms), 1.5);
}

TEST(BusyProgress, TitlesByKind) {
  CURRENT_LANGUAGE = 0;
  EXPECT_EQ(busy_title(JobKind::Opening), "OPENING");
  EXPECT_EQ(busy_title(JobKind::Extracting), "EXTRACTING");
  EXPECT_EQ(busy_title(JobKind::Deleting), "DELETING");
  EXPECT_EQ(busy_title(JobKind::Testing), "TESTING");
  EXPECT_EQ(busy_title(JobKind::Reading), "READING");
  CURRENT_LANGUAGE = 5;
  EXPECT_NE(busy_title(JobKind::Extracting), "EXTRACTING");
  CURRENT_LANGUAGE = 0;
}

TEST(Toast, FadesOverItsLastFourTenthsAndSitsAboveTheStatusLine) {
  struct Case {
    double remaining;
    float opacity;
  } cases[] = {{5, 1}, {0.4, 1}, {0.2, 0.5f}, {0.05, 0.125f}, {0, 0}, {-1, 0}, {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(toast_opacity(c.remaining), c.opacity) << c.remaining;
  // Frames every 50 ms while it fades; before that, one at the fade's start.
  struct Delay {
    double remaining, delay;
  } delays[] = {{5, 4.6}, {0.45, 0.05}, {0.42, 0.05}, {0.4, 0.05}, {0.1, 0.05}, {0, 0.05}, {std::nan(""), 0.05}};
  for (const Delay& d : delays) EXPECT_NEAR(toast_next_frame_delay(d.remaining), d.delay, 1e-9) << d.remaining;
  EXPECT_EQ(toast_bottom_margin(true), 84);
  EXPECT_EQ(toast_bottom_margin(false), 150);
}

}  // namespace
}  // namespace quobra
