#pragma once
// A fixed set of threads that run one round of jobs at a time: round k gives
// thread i the job with index i, and run() returns only when every job of the
// round has ended. Starting the threads once for all rounds keeps the cost of
// a round to a wake-up, where a thread per job would pay a thread start and
// join for every small file.

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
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

 private:
  BatchWorkers() = default;
  void serve(std::size_t index);
  void stop();

  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable round_started_;
  std::condition_variable round_ended_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t jobs_ = 0;
  std::size_t running_ = 0;
  std::uint64_t round_ = 0;
  bool stopping_ = false;
};

}  // namespace quobra
