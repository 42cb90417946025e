#pragma once
// The one background job of the extractor's window: a thread that runs a
// body and leaves exactly one JobMsg in a slot shared with this record. The
// window asks without blocking whether the body has returned and joins only
// then. A record dropped while its thread still runs waits for it, so no
// thread outlives its record; the window never drops a running job but
// hands it to its workers to be joined later. Owned and used by the window
// thread only.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "oxtel/model/job_msg.h"
#include "util/job_frames.h"

namespace quobra {

// Every job start resets these first: the cancel flag, the byte counters and
// the warning list.
void reset_shared_progress();

class RunningJob {
 public:
  // Starts `body` on a new thread. A body that throws yields Failed (Fatal,
  // "Internal error.").
  RunningJob(JobKind kind, std::string text, std::move_only_function<JobMsg()> body);
  ~RunningJob();
  RunningJob(RunningJob&&) noexcept = default;
  RunningJob& operator=(RunningJob&&) noexcept;
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

  bool finished() const;
  // The window's frames for this job, through JobFrames: one now for its
  // start, one each time `figure` moves, and one as soon as the body has
  // returned (from the job's thread), so the result is shown without waiting
  // for the next timed frame. A job that has already returned asks for that
  // one frame only. The first call is the one kept; later ones do nothing.
  void ask_frames(JobFrames::Wake wake, JobFrames::Figure figure = {});
  // Waits for the thread and takes its message; call once.
  JobMsg join();

  JobKind kind;
  std::string text;
  std::chrono::steady_clock::time_point started;

 private:
  struct Slot {
    std::optional<JobMsg> message;
    std::atomic<bool> done{false};
    std::mutex frames_lock;  // guards frames and asked
    std::optional<JobFrames> frames;
    bool asked = false;
  };
  std::shared_ptr<Slot> slot_;
  std::thread thread_;
};

}  // namespace quobra
