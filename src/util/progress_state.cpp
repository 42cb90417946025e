/*
 * Holds the process-wide progress counters and the two lock-guarded texts beside them, the warning
 * list and the current entry name, and turns byte counts into text. Work that was read but is
 * finished elsewhere moves from BYTES_DONE to BYTES_HELD in hold_progress() and back in
 * release_progress(). In between, a reader passes its positions through raised_position() before
 * raise_progress(), or the held bytes would show as done.
 */
#include "util/progress_state.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "util/display_text.h"

namespace quobra {

std::atomic<bool> CANCEL_REQUESTED{false};
std::atomic<std::uint64_t> BYTES_DONE{0};
std::atomic<std::uint64_t> BYTES_TOTAL{0};
std::atomic<std::uint64_t> BYTES_WRITTEN{0};
std::atomic<std::uint64_t> FILES_DONE{0};
std::atomic<std::uint64_t> FILES_TOTAL{0};
std::atomic<std::uint8_t> PROGRESS_PHASE{0};
std::atomic<std::uint64_t> BYTES_HELD{0};
thread_local std::uint8_t QuietPanicFlag = 0;

namespace {

// The locks and what they guard are function statics, built on first use, so a call made while
// other globals are still being set up finds them ready.
std::mutex& warnings_lock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string>& warnings_list() {
  static std::vector<std::string> list;
  return list;
}
std::mutex& entry_name_lock() {
  static std::mutex lock;
  return lock;
}
std::string& entry_name() {
  static std::string name;
  return name;
}

}  // namespace

void raise_progress(std::atomic<std::uint64_t>& counter, std::uint64_t value) {
  std::uint64_t seen = counter.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`, so the loop ends as soon as another thread has raised the
  // counter to `value` or beyond.
  while (seen < value && !counter.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

std::uint64_t hold_progress(std::uint64_t amount) {
  const std::uint64_t taken = withhold_progress(BYTES_DONE, amount);
  // Notes what was taken, not what was asked: with 100 done, holding 200 takes and notes 100, and
  // the caller must hand that 100 to release_progress().
  BYTES_HELD.fetch_add(taken, std::memory_order_relaxed);
  return taken;
}

void release_progress(std::uint64_t held) {
  // The minimum keeps the unsigned count from wrapping below zero. The load and the subtraction
  // are separate steps, which is enough while one thread holds and releases.
  BYTES_HELD.fetch_sub(std::min(held, BYTES_HELD.load(std::memory_order_relaxed)), std::memory_order_relaxed);
  BYTES_DONE.fetch_add(held, std::memory_order_relaxed);
}

std::uint64_t raised_position(std::uint64_t position) {
  const std::uint64_t held = BYTES_HELD.load(std::memory_order_relaxed);
  // With 200 held, position 1000 gives 800; a position inside the held amount gives 0 instead of
  // wrapping.
  return position > held ? position - held : 0;
}

std::uint64_t withhold_progress(std::atomic<std::uint64_t>& counter, std::uint64_t amount) {
  std::uint64_t seen = counter.load(std::memory_order_relaxed);
  for (;;) {
    // Worked out again on each try, since a failed exchange refreshes `seen` and the counter may
    // now hold less than `amount`.
    const std::uint64_t taken = std::min(seen, amount);
    if (counter.compare_exchange_weak(seen, seen - taken, std::memory_order_relaxed)) return taken;
  }
}

InputProgress& input_done_at_once() {
  struct AtOnce final : InputProgress {
    void handed_on(std::uint64_t bytes) override { BYTES_DONE.fetch_add(bytes, std::memory_order_relaxed); }
  };
  static AtOnce at_once;
  return at_once;
}

void print_warning(std::string_view text) {
  // Warnings quote names from archives; the list keeps the text as it was
  // made, each reader shows it through terminal_safe_text as this line does.
  std::string line = fmt::format("WARNING: {}\n", terminal_safe_text(text, TerminalTextMode::Statement));
  // Printed before the lock is taken, so a slow standard error does not hold up other users of the
  // list; with several threads the printed order can differ from the kept one.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::lock_guard guard(warnings_lock());
  auto& list = warnings_list();
  if (list.size() < kMaxWarningsKept) list.emplace_back(text);
}

void record_warning(std::string_view text) {
  std::lock_guard guard(warnings_lock());
  auto& list = warnings_list();
  if (list.size() < kMaxWarningsKept) list.emplace_back(text);
}

std::vector<std::string> warnings_snapshot() {
  std::lock_guard guard(warnings_lock());
  return warnings_list();
}

void clear_warnings() {
  std::lock_guard guard(warnings_lock());
  warnings_list().clear();
}

void set_current_entry_name(std::string name) {
  std::lock_guard guard(entry_name_lock());
  entry_name() = std::move(name);
}

std::string current_entry_name() {
  std::lock_guard guard(entry_name_lock());
  return entry_name();
}

std::string format_size_binary(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double x = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stops at the fourth unit, the last in the table, so larger counts just grow in front of TiB.
  while (x >= 1024.0 && unit < 3) {
    x /= 1024.0;
    ++unit;
  }
  return fmt::format("{:.1f} {}", x, kUnits[unit]);
}

std::string format_size_decimal(std::uint64_t bytes) {
  if (bytes < 1000) return fmt::format("{} B", bytes);
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double x = static_cast<double>(bytes) / 1000.0;
  int unit = 0;
  while (x >= 1000.0 && unit < 3) {
    x /= 1000.0;
    ++unit;
  }
  // The decimals are chosen before rounding: 9999 is 9.999 here and prints as "10.00 KB", while
  // 15300 prints as "15.3 KB".
  if (x < 10.0) return fmt::format("{:.2f} {}", x, kUnits[unit]);
  if (x < 100.0) return fmt::format("{:.1f} {}", x, kUnits[unit]);
  return fmt::format("{:.0f} {}", x, kUnits[unit]);
}

}  // namespace quobra
