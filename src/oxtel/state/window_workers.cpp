/*
 * Keeps retired jobs and adopted threads until they are joined, either singly once finished or
 * together at closing.
 */
#include "oxtel/state/window_workers.h"

#include <algorithm>

namespace quobra {

void WindowWorkers::retire(RunningJob job) { retired_.push_back(std::move(job)); }

void WindowWorkers::adopt(std::thread worker, std::function<void()> stop) {
  // A thread that never started is dropped along with its stop function.
  if (!worker.joinable()) return;
  workers_.push_back(std::move(worker));
  if (stop) stops_.push_back(std::move(stop));
}

void WindowWorkers::reap_finished() {
  std::erase_if(retired_, [](RunningJob& job) {
    if (!job.finished()) return false;
    (void)job.join();
    return true;
  });
}

void WindowWorkers::stop_and_join_all() {
  // Ask everyone before joining anyone, so the workers wind down side by side; clearing the list
  // keeps a later call from asking again.
  for (const auto& stop : stops_) stop();
  stops_.clear();
  join_all();
}

void WindowWorkers::join_all() {
  for (RunningJob& job : retired_) (void)job.join();
  retired_.clear();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
}

}  // namespace quobra
