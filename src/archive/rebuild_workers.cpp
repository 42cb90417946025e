/*
 * Runs queued jobs on a fixed set of threads, each looping in serve() until closing is set and the
 * queue is empty. One mutex guards both, and one condition variable serves the submitter waiting
 * for room as well as the workers waiting for jobs, hence notify_all.
 */
#include "parallel_read/rebuild_workers.h"

namespace quobra {

std::unique_ptr<RebuildWorkers> RebuildWorkers::start(std::size_t count) {
  // At least one, since with a bound of zero submit() would wait forever.
  auto threads = BatchWorkers::start(std::max<std::size_t>(count, 1));
  if (!threads) return nullptr;
  return std::unique_ptr<RebuildWorkers>(new RebuildWorkers(std::move(*threads)));
}

RebuildWorkers::RebuildWorkers(std::unique_ptr<BatchWorkers> threads)
    : threads_(std::move(threads)), count_(threads_->size()) {
  threads_->launch(count_, [this](std::size_t) { serve(); });
}

RebuildWorkers::~RebuildWorkers() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  threads_->wait();
}

void RebuildWorkers::submit(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < count_; });
  queue_.push_back(std::move(job));
  changed_.notify_all();
}

void RebuildWorkers::serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closing, and every job given has been taken
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    // Runs without the lock, so submit() and the other workers go on.
    job();
  }
}

}  // namespace quobra
