#pragma once
// One background job of a window on a thread of its own, for both programs:
// its result is the value its body returns, looked at without blocking and
// taken only once the thread has ended. A body that throws leaves no result
// (the window reports an internal error) and never takes the process down.
// The body and what it holds (paths, passwords) are released on the job's
// thread before the window can see the job as finished.
//
// The window's frames (JobFrames) are handed in with the body, before the
// thread starts, so the job's thread never meets them half made.
//
// Threads keep std::thread's default stack: the archive core has always run
// on the system's default of 8 MiB, and a smaller stack would be untested.
//
// The window thread owns the job and is the only caller of finished(),
// wait() and take(). Destroying it waits for the thread, so a body can never
// outlive the object its result goes to.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "util/job_frames.h"

namespace quobra {

// Starts a thread running the function; throws std::system_error as
// std::thread does when the system refuses one. Tests hand in a refusing one.
using ThreadLauncher = std::function<std::thread(std::function<void()>)>;

inline std::thread launch_default_thread(std::function<void()> body) { return std::thread(std::move(body)); }

template <class Result>
class BackgroundJob {
 public:
  using Body = std::move_only_function<Result()>;

  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  ~BackgroundJob() { wait(); }

  // The system's text when no thread could be started. `wake` asks the
  // window for a frame through JobFrames: at the start, whenever `figure`
  // moves, and once finished() is true (a frame asked for any earlier could
  // find the job still running and leave its end unseen until the next timed
  // frame). No `wake`: no frames.
  static std::expected<std::shared_ptr<BackgroundJob>, std::string> start(Body body, const ThreadLauncher& launch = {},
                                                                          JobFrames::Wake wake = {},
                                                                          JobFrames::Figure figure = {}) {
    std::shared_ptr<BackgroundJob> job(new BackgroundJob(std::move(body)));
    BackgroundJob* raw = job.get();
    if (wake) raw->frames_.emplace(std::move(wake), std::move(figure));
    auto run = [raw] { raw->run(); };
    try {
      raw->thread_ = launch ? launch(run) : launch_default_thread(run);
    } catch (const std::system_error& error) {
      return std::unexpected(error.code().message());
    }
    return job;
  }

  // The body has returned; never blocks.
  bool finished() const { return done_.load(std::memory_order_acquire); }

  // Waits until the thread has ended; harmless when it has.
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  // Waits, then hands out the body's result; nothing when the body threw or
  // the result was already taken.
  std::optional<Result> take() {
    wait();
    return std::exchange(result_, std::nullopt);
  }

 private:
  explicit BackgroundJob(Body body) : body_(std::move(body)) {}

  // On the job's thread.
  void run() {
    try {
      result_.emplace(body_());
    } catch (...) {
      result_.reset();
    }
    body_ = nullptr;
    done_.store(true, std::memory_order_release);
    if (frames_) frames_->finished();
  }

  Body body_;                        // the job's thread's from the start on
  std::optional<JobFrames> frames_;  // set before the thread starts
  std::thread thread_;
  std::optional<Result> result_;
  std::atomic<bool> done_{false};
};

}  // namespace quobra
