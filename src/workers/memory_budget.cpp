/*
 * Keeps one mutex-guarded count of leased bytes: acquire() adds to it once the request fits, and
 * releasing or dropping the Lease subtracts the same number and wakes the waiters. The Lease
 * stores the granted size, so a later set_capacity() never changes what comes back. A new capacity
 * also wakes waiters, whose requests may now fit.
 */
#include "workers/memory_budget.h"

#include <algorithm>

#include "util/physical_memory.h"

namespace quobra {

namespace {

constexpr std::uint64_t kGiB = 1073741824;

}  // namespace

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
  }
  return *this;
}

void MemoryBudget::Lease::release() {
  if (budget_) budget_->give_back(bytes_);
  budget_ = nullptr;
}

void MemoryBudget::set_capacity(std::uint64_t capacity) {
  {
    std::lock_guard lock(mutex_);
    capacity_ = std::max<std::uint64_t>(capacity, 1);
  }
  changed_.notify_all();
}

MemoryBudget::Lease MemoryBudget::acquire(std::uint64_t bytes) {
  if (bytes == 0) return {};
  std::unique_lock lock(mutex_);
  // Cut before waiting: at a capacity of 100, a request for 250 leases, and later returns, 100.
  bytes = std::min(bytes, capacity_.load());
  // A lease cut to an older, larger cap still fits once the budget is empty.
  (void)queue_.wait_turn(lock, changed_, [&] { return in_use_ == 0 || in_use_ + bytes <= capacity_; });
  in_use_ += bytes;
  peak_ = std::max(peak_, in_use_);
  return Lease(this, bytes);
}

void MemoryBudget::give_back(std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= bytes;
  }
  // notify_one could wake a waiter whose turn has not come, so all are woken.
  changed_.notify_all();
}

std::uint64_t MemoryBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::uint64_t MemoryBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

MemoryBudget& worker_memory_budget() {
  static MemoryBudget budget(std::clamp<std::uint64_t>(physical_memory() / 2, kGiB, 3 * kGiB));
  return budget;
}

}  // namespace quobra
