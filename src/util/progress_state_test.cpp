#include <gtest/gtest.h>

#include <fmt/format.h>

#include "util/progress_state.h"

namespace quobra {
namespace {

TEST(SizeText, BinaryAndDecimalForms) {
  struct Case { std::uint64_t n; const char* binary; const char* decimal; };
  const Case cases[] = {
      {0, "0 B", "0 B"},
      {999, "999 B", "999 B"},
      {1000, "1000 B", "1.00 KB"},
      {1023, "1023 B", "1.02 KB"},
      {1024, "1.0 KiB", "1.02 KB"},
      {9999, "9.8 KiB", "10.00 KB"},       // rounds up but stays in its unit
      {15300, "14.9 KiB", "15.3 KB"},
      {99999, "97.7 KiB", "100.0 KB"},
      {100000, "97.7 KiB", "100 KB"},
      {1048575, "1024.0 KiB", "1.05 MB"},   // rounds to the threshold, stays KiB
      {1048576, "1.0 MiB", "1.05 MB"},
      {700000000, "667.6 MiB", "700 MB"},
      {2251799813685248ull, "2048.0 TiB", "2252 TB"},  // no unit above TiB / TB
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_size_binary(c.n), c.binary) << c.n;
    EXPECT_EQ(format_size_decimal(c.n), c.decimal) << c.n;
  }
}

TEST(Warnings, KeepsTheFirstThousand) {
  clear_warnings();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 1001; ++i) print_warning(fmt::format("w{}", i));
  std::string printed = testing::internal::GetCapturedStderr();
  auto kept = warnings_snapshot();
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.front(), "w0");
  EXPECT_EQ(kept.back(), "w999");
  EXPECT_NE(printed.find("WARNING: w1000\n"), std::string::npos);  // printed, not kept
  clear_warnings();
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

TEST(ProgressCounters, RaiseAndWithholdNeverGoBackwardsOrBelowZero) {
  std::atomic<std::uint64_t> counter{100};
  raise_progress(counter, 50);
  EXPECT_EQ(counter.load(), 100u);  // a later position never lowers it
  raise_progress(counter, 150);
  EXPECT_EQ(counter.load(), 150u);
  EXPECT_EQ(withhold_progress(counter, 40), 40u);
  EXPECT_EQ(counter.load(), 110u);
  // More than is there: what was there is taken, and that is what comes back.
  EXPECT_EQ(withhold_progress(counter, 500), 110u);
  EXPECT_EQ(counter.load(), 0u);
}

// An entry handed to a worker: what reading it counted is held back from
// BYTES_DONE, also against later positions, until it is released.
TEST(ProgressCounters, HeldWorkStaysOutUntilReleased) {
  BYTES_DONE.store(0);
  BYTES_HELD.store(0);
  raise_progress(BYTES_DONE, raised_position(300));  // the entry is read
  const std::uint64_t held = hold_progress(200);     // and handed over
  EXPECT_EQ(BYTES_DONE.load(), 100u);
  raise_progress(BYTES_DONE, raised_position(1000));  // the reader reaches the end
  EXPECT_EQ(BYTES_DONE.load(), 800u) << "not the end while the worker runs";
  release_progress(held);
  EXPECT_EQ(BYTES_DONE.load(), 1000u);
  EXPECT_EQ(BYTES_HELD.load(), 0u);
  raise_progress(BYTES_DONE, raised_position(1000));
  EXPECT_EQ(BYTES_DONE.load(), 1000u);
  BYTES_DONE.store(0);
}

}  // namespace
}  // namespace quobra
