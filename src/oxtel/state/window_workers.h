#pragma once
// Every worker thread of the extractor window is joined before the window
// goes: a job replaced by a newer one is kept here until its body returns
// (its result is never looked at), other workers such as the package thread
// are adopted with the way to stop them, and closing the window stops them
// and joins them all after the cancel flag is set. Nothing is detached, so
// no worker touches freed state or the archive after the window is gone.
// Window thread only.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "oxtel/model/running_job.h"

namespace quobra {

class WindowWorkers {
 public:
  WindowWorkers() = default;
  WindowWorkers(const WindowWorkers&) = delete;
  WindowWorkers& operator=(const WindowWorkers&) = delete;
  ~WindowWorkers() { stop_and_join_all(); }

  // A job whose result is no longer wanted.
  void retire(RunningJob job);
  // Any other thread the window started, with what asks it to stop (called
  // once, by stop_and_join_all).
  void adopt(std::thread worker, std::function<void()> stop = {});
  // Joins the retired jobs that have finished; never blocks.
  void reap_finished();
  // Retired jobs and adopted threads not yet joined.
  std::size_t pending() const { return retired_.size() + workers_.size(); }
  // Waits for every worker.
  void join_all();
  // The window closes: asks every adopted worker to stop, then waits for
  // every worker.
  void stop_and_join_all();

 private:
  std::vector<RunningJob> retired_;
  std::vector<std::thread> workers_;
  std::vector<std::function<void()>> stops_;
};

}  // namespace quobra
