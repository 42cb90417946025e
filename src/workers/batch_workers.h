#pragma once
// A fixed set of threads that run one round of jobs at a time: in a round of
// n jobs, thread i runs the job with index i (i < n), and run() returns only
// when every job of the round has ended. Starting the threads once for all
// rounds keeps the cost of a round to one wake-up per job, where a thread per
// job would pay a thread start and join for every small file. Each thread is
// woken on its own, so a round does not stampede a shared lock.

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace quobra {

class BatchWorkers {
 public:
  // Starts `count` threads, or answers with the system's reason why a thread
  // could not be started (the threads already started are stopped again).
  static std::expected<std::unique_ptr<BatchWorkers>, std::string> start(std::size_t count);
  ~BatchWorkers();
  BatchWorkers(const BatchWorkers&) = delete;
  BatchWorkers& operator=(const BatchWorkers&) = delete;

  std::size_t size() const { return threads_.size(); }

  // Runs job(0) .. job(jobs - 1), each on its own thread, jobs <= size(). The
  // job must not throw.
  void run(std::size_t jobs, const std::function<void(std::size_t)>& job);

  // The same round without waiting for it: the calling thread goes on while
  // the jobs run, and wait() returns once all have ended. A launched round
  // must be waited for before the next one and before destruction.
  void launch(std::size_t jobs, std::function<void(std::size_t)> job);
  void wait();

 private:
  struct Slot {
    std::binary_semaphore go{0};
  };
  explicit BatchWorkers(std::size_t count) : slots_(count) {}
  void serve(std::size_t index);

  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::binary_semaphore round_ended_{0};
  std::atomic<std::size_t> running_{0};
  const std::function<void(std::size_t)>* job_ = nullptr;  // null tells the threads to end
  std::function<void(std::size_t)> launched_;                 // the job of a launched round
  bool round_open_ = false;
};

}  // namespace quobra
