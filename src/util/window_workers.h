#pragma once
// The background workers a window started (a compression, an extraction, a
// package thread, a job replaced by a newer one), kept in one place so that
// every way the window closes (its button, a language restart, SIGTERM,
// SIGHUP) asks all of them to stop and joins them before the process goes
// on, and no worker outlives the state it writes to. Nothing is detached.
// A worker whose result the window collects leaves the set then; one whose
// result nobody wants says when it has ended and is joined then.
//
// Window thread only; the workers themselves run on their own threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <thread>

namespace quobra {

class WindowWorkers {
 public:
  using WorkerId = std::uint64_t;
  struct Worker {
    std::function<void()> cancel;  // asks the worker to stop; returns at once (none: it stops by itself)
    std::function<void()> join;    // waits until it has stopped
  };

  WindowWorkers() = default;
  WindowWorkers(const WindowWorkers&) = delete;
  WindowWorkers& operator=(const WindowWorkers&) = delete;
  ~WindowWorkers() { cancel_and_join_all(); }

  // `finished` says the worker has ended, so that joining it will not block
  // (none: only the close joins it, unless it is removed first).
  WorkerId add(Worker worker, std::function<bool()> finished = {});
  // A worker whose result was collected normally leaves the set.
  void remove(WorkerId id);
  // Any other thread the window started, with what asks it to stop. A thread
  // that does not run is not kept.
  void adopt(std::thread thread, std::function<void()> stop = {});
  std::size_t size() const { return workers_.size(); }

  // Joins and drops the workers that say they have ended; never blocks.
  void reap_finished();
  // Waits for every worker without asking it to stop.
  void join_all();
  // Cancels every worker first, so they stop side by side, then joins each.
  void cancel_and_join_all();

 private:
  WorkerId next_id_ = 1;
  struct Entry {
    Worker worker;
    std::function<bool()> finished;
  };
  std::map<WorkerId, Entry> workers_;
};

}  // namespace quobra
