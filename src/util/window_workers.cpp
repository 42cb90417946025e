/*
 * Holds workers in a map under increasing ids, so joins run in the order of adding, and lets them
 * leave by plain removal, by reaping once they report an end, or by a full join.
 */
#include "util/window_workers.h"

#include <memory>
#include <utility>

namespace quobra {

WindowWorkers::WorkerId WindowWorkers::add(Worker worker, std::function<bool()> finished) {
  WorkerId id = next_id_++;
  workers_.emplace(id, Entry{std::move(worker), std::move(finished)});
  return id;
}

void WindowWorkers::remove(WorkerId id) { workers_.erase(id); }

void WindowWorkers::adopt(std::thread thread, std::function<void()> stop) {
  if (!thread.joinable()) return;
  // std::function needs a copyable callable and std::thread only moves, so the join closure shares
  // ownership of the thread.
  auto owned = std::make_shared<std::thread>(std::move(thread));
  add({std::move(stop), [owned] {
         if (owned->joinable()) owned->join();
       }});
}

void WindowWorkers::reap_finished() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    Entry& entry = it->second;
    if (!entry.finished || !entry.finished()) {
      ++it;
      continue;
    }
    if (entry.worker.join) entry.worker.join();
    it = workers_.erase(it);
  }
}

void WindowWorkers::join_all() {
  auto workers = std::exchange(workers_, {});
  for (auto& [id, entry] : workers)
    if (entry.worker.join) entry.worker.join();
}

void WindowWorkers::cancel_and_join_all() {
  // The set is emptied before a callback runs, so one that calls remove cannot invalidate these
  // loops.
  auto workers = std::exchange(workers_, {});
  for (auto& [id, entry] : workers)
    if (entry.worker.cancel) entry.worker.cancel();
  for (auto& [id, entry] : workers)
    if (entry.worker.join) entry.worker.join();
}

}  // namespace quobra
