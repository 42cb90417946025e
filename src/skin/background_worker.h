#pragma once
// Paints window backgrounds off the window thread. The window thread hands
// in jobs under a key (skin, size and scale) and, in a later frame, takes
// back the pictures that are done; the worker calls `wake` after each one
// so that the window draws a frame for it. Jobs run one at a time in the
// order they came, each key at most once while it waits or runs.
//
// Contract: submit, pending and take_finished are called from the thread
// that owns the worker (the window thread). The destructor drops the jobs
// that have not started, sets the running job's stop flag and joins the
// worker: a job should look at the flag often and return soon once it is
// set (what it returns then is dropped), and must be bounded either way
// (scenes are capped at 1400 pixels a side, layer stacks by
// kLayerPixelBudget). `wake` must be safe to call from the worker thread and
// must not call back into the worker.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quobra::skin {

struct BackgroundPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4 bytes, row by row
};

class BackgroundWorker {
 public:
  using Job = std::function<BackgroundPicture(const std::atomic<bool>& stop)>;
  struct Finished {
    std::string key;
    BackgroundPicture picture;
  };

  explicit BackgroundWorker(std::function<void()> wake);
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Queues the job unless one for the key is waiting, running or done but
  // not yet taken.
  void submit(std::string key, Job job);
  bool pending(const std::string& key) const;
  // The pictures done since the last call, in the order they were finished.
  std::vector<Finished> take_finished();

 private:
  void run();

  mutable std::mutex lock_;
  std::condition_variable wake_worker_;
  std::deque<std::pair<std::string, Job>> queue_;
  std::vector<Finished> finished_;
  std::set<std::string> keys_;  // waiting, running or finished and not yet taken
  bool stop_ = false;
  std::atomic<bool> stopping_{false};  // stop_, for the running job to watch
  std::function<void()> wake_;
  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace quobra::skin
