/*
 * Runs jobs on one thread, painting with the mutex released so that submitting and collecting
 * never wait for a picture. The mutex guards the queue, keys, results and stop_.
 */
#include "skin/background_worker.h"

#include <utility>

namespace quobra::skin {

BackgroundWorker::BackgroundWorker(std::function<void()> wake)
    : wake_(std::move(wake)), thread_([this] { run(); }) {}

BackgroundWorker::~BackgroundWorker() {
  {
    std::lock_guard hold(lock_);
    // Set under the mutex: otherwise the worker could test it, miss the notification and sleep on
    // while join waits.
    stop_ = true;
    queue_.clear();
  }
  stopping_.store(true);
  wake_worker_.notify_all();
  thread_.join();
}

void BackgroundWorker::submit(std::string key, Job job) {
  {
    std::lock_guard hold(lock_);
    if (!keys_.insert(key).second) return;
    queue_.emplace_back(std::move(key), std::move(job));
  }
  wake_worker_.notify_one();
}

bool BackgroundWorker::pending(const std::string& key) const {
  std::lock_guard hold(lock_);
  return keys_.contains(key);
}

std::vector<BackgroundWorker::Finished> BackgroundWorker::take_finished() {
  std::lock_guard hold(lock_);
  std::vector<Finished> done = std::move(finished_);
  // A moved-from vector has no promised content, so it is emptied explicitly.
  finished_.clear();
  for (const Finished& f : done) keys_.erase(f.key);
  return done;
}

void BackgroundWorker::run() {
  for (;;) {
    std::pair<std::string, Job> next;
    {
      std::unique_lock hold(lock_);
      wake_worker_.wait(hold, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    BackgroundPicture picture = next.second ? next.second(stopping_) : BackgroundPicture{};
    {
      std::lock_guard hold(lock_);
      // A close during the job drops its picture and skips the wake.
      if (stop_) return;
      finished_.push_back({std::move(next.first), std::move(picture)});
    }
    if (wake_) wake_();
  }
}

}  // namespace quobra::skin
