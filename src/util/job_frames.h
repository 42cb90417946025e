#pragma once
// How a background job of either window asks for frames: once when it
// starts, once each time the progress it shows moves a figure on screen, and
// once when its body has returned, so that the frame that collects the
// result comes at once instead of at the window's next timed frame. (The
// frame that collects a result asks for its own next frame.)
//
// `wake` asks the window for a frame and is called from any thread (a
// toolkit RepaintHandle does that). `figure` reads the shared progress
// counters into the number the job's view draws its figures from; a watch
// thread reads it every kWatchInterval and wakes the window when it changed.
// A job that shows no progress gives no figure and gets no watch thread.
//
// Made on the window thread, before the job's thread starts; finished() is
// called from the job's thread. Destroying it stops the watch and joins it,
// from whichever thread drops the last owner.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace quobra {

class JobFrames {
 public:
  using Wake = std::function<void()>;
  using Figure = std::function<std::uint64_t()>;
  // About one frame at 30 frames a second: a figure that moves faster still
  // costs no more frames than that.
  static constexpr std::chrono::milliseconds kWatchInterval{33};

  // Wakes the window once: the job has started.
  explicit JobFrames(Wake wake, Figure figure = {});
  ~JobFrames();
  JobFrames(const JobFrames&) = delete;
  JobFrames& operator=(const JobFrames&) = delete;

  // The job's body has returned: wakes the window once (later calls do
  // nothing) and ends the watch.
  void finished();

 private:
  void watch();

  Wake wake_;
  Figure figure_;
  std::mutex lock_;  // guards ended_ and finished_
  std::condition_variable ended_changed_;
  bool ended_ = false;     // the watch stops
  bool finished_ = false;  // the end was woken for
  std::thread watcher_;    // last: it starts once the rest is in place
};

// The figure of a job shown as a percentage of BYTES_DONE in BYTES_TOTAL
// (whole percents, 0 while nothing is counted) and its PROGRESS_PHASE.
std::uint64_t percent_progress_figure();

}  // namespace quobra
