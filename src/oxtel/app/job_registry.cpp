/*
 * Holds retired jobs and adopted threads until they are joined: finished jobs in reap_finished,
 * the remaining jobs and the threads in join_all.
 */
#include "oxtel/app/job_registry.h"

#include <algorithm>

namespace quobra {

void WorkerRegistry::retire(RunningJob job) { retired_.push_back(std::move(job)); }

void WorkerRegistry::adopt(std::thread worker) {
  if (worker.joinable()) workers_.push_back(std::move(worker));
}

void WorkerRegistry::reap_finished() {
  std::erase_if(retired_, [](RunningJob& job) {
    if (!job.finished()) return false;
    (void)job.join();
    return true;
  });
}

void WorkerRegistry::join_all() {
  for (RunningJob& job : retired_) (void)job.join();
  retired_.clear();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  // Destroying a still joinable std::thread calls std::terminate, so the joins come first.
  workers_.clear();
}

}  // namespace quobra
