#include "archive/batch_workers.h"

#include <exception>

namespace quobra {

std::expected<std::unique_ptr<BatchWorkers>, std::string> BatchWorkers::start(std::size_t count) {
  std::unique_ptr<BatchWorkers> workers(new BatchWorkers());
  workers->threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      workers->threads_.emplace_back([w = workers.get(), i] { w->serve(i); });
    } catch (const std::exception& e) {
      return std::unexpected(std::string(e.what()));  // the destructor stops the others
    }
  }
  return workers;
}

BatchWorkers::~BatchWorkers() { stop(); }

void BatchWorkers::stop() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  round_started_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void BatchWorkers::run(std::size_t jobs, const std::function<void(std::size_t)>& job) {
  if (jobs == 0) return;
  std::unique_lock guard(lock_);
  job_ = &job;
  jobs_ = jobs;
  running_ = jobs;
  ++round_;
  round_started_.notify_all();
  round_ended_.wait(guard, [this] { return running_ == 0; });
  job_ = nullptr;
}

void BatchWorkers::serve(std::size_t index) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(std::size_t)>* job = nullptr;
    {
      std::unique_lock guard(lock_);
      round_started_.wait(guard, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      if (index >= jobs_) continue;
      job = job_;
    }
    (*job)(index);
    std::lock_guard guard(lock_);
    if (--running_ == 0) round_ended_.notify_one();
  }
}

}  // namespace quobra
