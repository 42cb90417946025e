#pragma once
// The one background job of the extractor's window: a BackgroundJob whose
// body yields exactly one JobMsg, with what the window shows while it runs.
// The window asks without blocking whether the body has returned and joins
// only then. A record dropped while its thread still runs waits for it, so
// no thread outlives its record; the window never drops a running job but
// retires it to its workers to be joined later. Owned and used by the window
// thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "oxtel/model/job_msg.h"
#include "util/background_job.h"
#include "util/job_frames.h"
#include "util/window_workers.h"

namespace quobra {

// Every job start resets these first: the cancel flag, the byte counters and
// the warning list.
void reset_shared_progress();

// A job about to start: its kind and text for the window, and its body.
struct JobStart {
  JobKind kind;
  std::string text;
  std::move_only_function<JobMsg()> body;
};

class RunningJob {
 public:
  // Starts the body on a new thread. A body that throws, or a thread the
  // system refuses, yields Failed (Fatal, "Internal error."). With `wake`
  // the window gets its frames through JobFrames: one now for the start, one
  // each time `figure` moves, and one as soon as the body has returned (from
  // the job's thread), so the result is shown without waiting for the next
  // timed frame.
  explicit RunningJob(JobStart start, JobFrames::Wake wake = {}, JobFrames::Figure figure = {});
  RunningJob(RunningJob&&) noexcept = default;
  RunningJob& operator=(RunningJob&&) noexcept = default;  // waits for the job it held
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

  bool finished() const;
  // Waits for the thread and takes its message; call once.
  JobMsg join();

  JobKind kind;
  std::string text;
  std::chrono::steady_clock::time_point started;

 private:
  std::shared_ptr<BackgroundJob<JobMsg>> job_;  // none: no thread could be started
};

// A job whose result is no longer wanted: the workers keep it until its body
// has returned (reap_finished) or the window closes, and drop its message.
void retire_running_job(WindowWorkers& workers, RunningJob job);

}  // namespace quobra
