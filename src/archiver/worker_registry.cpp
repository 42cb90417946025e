#include "archiver/worker_registry.h"

#include <utility>

namespace quobra {

WorkerRegistry::WorkerId WorkerRegistry::add(Worker worker) {
  WorkerId id = next_id_++;
  workers_.emplace(id, std::move(worker));
  return id;
}

void WorkerRegistry::remove(WorkerId id) { workers_.erase(id); }

void WorkerRegistry::cancel_and_join_all() {
  auto workers = std::exchange(workers_, {});
  for (auto& [id, worker] : workers)
    if (worker.cancel) worker.cancel();
  for (auto& [id, worker] : workers)
    if (worker.join) worker.join();
}

}  // namespace quobra
