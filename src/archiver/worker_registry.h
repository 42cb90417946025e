#pragma once
// The background workers a window started (a compression, an extraction, a
// package thread), kept in one place so that every way the window closes
// (its button, a language restart, SIGTERM, SIGHUP) cancels and joins all of
// them before the process goes on, and no worker outlives the state it
// writes to. The update check is not a worker: it owns everything it touches
// and is never waited for.
//
// Window thread only; the workers themselves run on their own threads.

#include <cstdint>
#include <functional>
#include <map>

namespace quobra {

class WorkerRegistry {
 public:
  using WorkerId = std::uint64_t;
  struct Worker {
    std::function<void()> cancel;  // asks the worker to stop; returns at once
    std::function<void()> join;    // waits until it has stopped
  };

  WorkerRegistry() = default;
  WorkerRegistry(const WorkerRegistry&) = delete;
  WorkerRegistry& operator=(const WorkerRegistry&) = delete;
  ~WorkerRegistry() { cancel_and_join_all(); }

  WorkerId add(Worker worker);
  // A worker whose result was collected normally leaves the registry.
  void remove(WorkerId id);
  std::size_t size() const { return workers_.size(); }

  // Cancels every worker first, so they stop side by side, then joins each.
  void cancel_and_join_all();

 private:
  WorkerId next_id_ = 1;
  std::map<WorkerId, Worker> workers_;
};

}  // namespace quobra
