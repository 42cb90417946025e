/*
 * Keeps a fixed set of threads, each asleep on the semaphore of its own slot, and runs job i of a
 * round on thread i, so a round may have no more jobs than there are threads. run() blocks until
 * the round is over; launch() returns at once and needs wait() before the next round.
 */
#include "workers/batch_workers.h"

#include <exception>

namespace quobra {

std::expected<std::unique_ptr<BatchWorkers>, std::string> BatchWorkers::start(std::size_t count) {
  std::unique_ptr<BatchWorkers> workers(new BatchWorkers(count));
  workers->threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      workers->threads_.emplace_back([w = workers.get(), i] { w->serve(i); });
    } catch (const std::exception& e) {
      return std::unexpected(std::string(e.what()));  // the destructor ends the others
    }
  }
  return workers;
}

BatchWorkers::~BatchWorkers() {
  wait();
  // A null job tells a woken thread to end; wait() comes first so that a launched round still
  // finishes.
  job_ = nullptr;
  for (std::size_t i = 0; i < threads_.size(); ++i) slots_[i].go.release();
  for (auto& t : threads_) t.join();
}

void BatchWorkers::run(std::size_t jobs, const std::function<void(std::size_t)>& job) {
  if (jobs == 0) return;
  job_ = &job;
  running_.store(jobs);
  // Releasing a slot publishes job_ to its thread; the last job to end
  // releases round_ended_, which publishes the jobs' results back.
  for (std::size_t i = 0; i < jobs; ++i) slots_[i].go.release();
  round_ended_.acquire();
  job_ = nullptr;
}

void BatchWorkers::launch(std::size_t jobs, std::function<void(std::size_t)> job) {
  if (jobs == 0) return;
  // The caller may return before the jobs end, so the function is kept here; run() blocks and can
  // point at the caller's.
  launched_ = std::move(job);
  job_ = &launched_;
  running_.store(jobs);
  round_open_ = true;
  for (std::size_t i = 0; i < jobs; ++i) slots_[i].go.release();
}

void BatchWorkers::wait() {
  if (!round_open_) return;
  round_ended_.acquire();
  round_open_ = false;
  job_ = nullptr;
  launched_ = nullptr;
}

void BatchWorkers::serve(std::size_t index) {
  for (;;) {
    slots_[index].go.acquire();
    const std::function<void(std::size_t)>* job = job_;
    if (!job) return;
    (*job)(index);
    // fetch_sub gives the value before the subtraction, so 1 marks the last job.
    if (running_.fetch_sub(1) == 1) round_ended_.release();
  }
}

}  // namespace quobra
