#include "util/job_frames.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "util/progress_state.h"

namespace quobra {

JobFrames::JobFrames(Wake wake, Figure figure) : wake_(std::move(wake)), figure_(std::move(figure)) {
  if (wake_) wake_();
  if (wake_ && figure_) watcher_ = std::thread([this] { watch(); });
}

JobFrames::~JobFrames() {
  {
    std::lock_guard lock(lock_);
    ended_ = true;
  }
  ended_changed_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void JobFrames::finished() {
  {
    std::lock_guard lock(lock_);
    if (finished_) return;
    finished_ = ended_ = true;
  }
  ended_changed_.notify_all();
  if (wake_) wake_();
}

void JobFrames::watch() {
  std::uint64_t shown = figure_();
  std::unique_lock lock(lock_);
  // The figure is read and the window woken under the lock, so no wake of
  // the watch can follow the end's.
  while (!ended_changed_.wait_for(lock, kWatchInterval, [this] { return ended_; })) {
    const std::uint64_t now = figure_();
    if (now == shown) continue;
    shown = now;
    wake_();
  }
}

std::uint64_t percent_progress_figure() {
  const std::uint64_t total = BYTES_TOTAL.load(std::memory_order_relaxed);
  const std::uint64_t done = std::min(BYTES_DONE.load(std::memory_order_relaxed), total);
  // A count near the top of 64 bits times 100 would wrap: such totals are
  // cut to hundredths first.
  std::uint64_t percent = 0;
  if (total != 0)
    percent = done <= std::numeric_limits<std::uint64_t>::max() / 100 ? done * 100 / total : done / (total / 100);
  return (static_cast<std::uint64_t>(PROGRESS_PHASE.load(std::memory_order_relaxed)) << 32) | percent;
}

}  // namespace quobra
