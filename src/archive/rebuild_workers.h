#pragma once
// Worker threads that run the Deflate rebuilds of a reading command while
// its reading thread goes on with later entries. At most as many rebuilds
// wait as there are workers, so a fast reader cannot pile up captured
// entries; each job holds its own memory lease. Jobs run in the order given
// but finish in any order; the EntrySequence puts their results back in
// order. The destructor waits for every job given. Driven by one thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "workers/batch_workers.h"

namespace quobra {

class RebuildWorkers {
 public:
  // Null when the threads cannot be started (the caller rebuilds in place).
  static std::unique_ptr<RebuildWorkers> start(std::size_t count);
  ~RebuildWorkers();
  RebuildWorkers(const RebuildWorkers&) = delete;
  RebuildWorkers& operator=(const RebuildWorkers&) = delete;

  // Waits while the queue is full. The job must not throw.
  void submit(std::function<void()> job);

 private:
  explicit RebuildWorkers(std::unique_ptr<BatchWorkers> threads);
  void serve();

  std::unique_ptr<BatchWorkers> threads_;
  const std::size_t count_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  bool closing_ = false;
};

}  // namespace quobra
