/*
 * Holds the shared counters and cancel flag as atomics handed out by reference, so callers read
 * and write them without a lock.
 */
#include "foreign/foreign_progress.h"

namespace quobra::foreign_progress {

namespace {
std::atomic<bool> g_cancel{false};
std::atomic<std::uint64_t> g_files_done{0}, g_bytes_done{0}, g_bytes_total{0};
std::mutex g_name_lock;
std::string g_name;
}  // namespace

std::atomic<bool>& cancel_requested() { return g_cancel; }
std::atomic<std::uint64_t>& files_done() { return g_files_done; }
std::atomic<std::uint64_t>& bytes_done() { return g_bytes_done; }
std::atomic<std::uint64_t>& bytes_total() { return g_bytes_total; }

void set_current_entry_name(std::string name) {
  std::lock_guard lock(g_name_lock);
  g_name = std::move(name);
}

// Returns a copy made under the lock, so a later rename cannot change what the caller holds.
std::string current_entry_name() {
  std::lock_guard lock(g_name_lock);
  return g_name;
}

}  // namespace quobra::foreign_progress
