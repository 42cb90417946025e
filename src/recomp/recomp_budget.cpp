/*
 * Counts the bytes charged by all leases against one capacity, under one mutex. New leases enter
 * through acquire in ticket order, while existing ones go through resize, which shrinks at once
 * but may block to grow. Waiters share one condition variable, so changes that may let one go on
 * wake them all, and each tests its own condition again.
 */
#include "recomp/recomp_budget.h"

#include <algorithm>

#include "util/physical_memory.h"

namespace quobra {

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

}  // namespace

std::uint64_t default_recomp_bound(std::uint64_t physical) {
  if (physical == 0) return kGiB;
  // 16 GiB of memory gives a bound of 2 GiB, and 64 GiB is capped at 4 GiB.
  return std::max<std::uint64_t>(std::min(physical / 8, 4 * kGiB), 1);
}

RecompBudget::Lease& RecompBudget::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = other.budget_;
    ticket_ = other.ticket_;
    bytes_ = other.bytes_;
    // Only the pointer is cleared: bytes() reports 0 without a budget, and release() then returns
    // nothing, so the charge is not given back twice.
    other.budget_ = nullptr;
  }
  return *this;
}

RecompBudget::Growth RecompBudget::Lease::resize(std::uint64_t total) {
  if (!budget_) return total == 0 ? Growth::Granted : Growth::TooLarge;
  if (total <= bytes_) {
    budget_->shrink(*this, total);
    return Growth::Granted;
  }
  return budget_->grow(*this, total);
}

void RecompBudget::Lease::release() {
  if (budget_) budget_->give_back(*this);
  budget_ = nullptr;
}

std::optional<RecompBudget::Lease> RecompBudget::acquire(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  if (bytes > capacity_) return std::nullopt;
  // Any lease waiting to grow holds new ones back, so they cannot take the room it needs. The
  // capacity test also ends the wait for a request that a lowered bound has made impossible.
  const TicketQueue::Ticket ticket = queue_.wait_turn(
      lock, changed_, [&] { return bytes > capacity_ || (growing_.empty() && in_use_ + bytes <= capacity_); });
  if (bytes > capacity_) return std::nullopt;  // the bound was lowered meanwhile
  in_use_ += bytes;
  peak_ = std::max(peak_, in_use_);
  return Lease(this, ticket, bytes);
}

RecompBudget::Growth RecompBudget::grow(Lease& lease, std::uint64_t total) {
  std::unique_lock lock(mutex_);
  if (total > capacity_) return Growth::TooLarge;
  const std::uint64_t more = total - lease.bytes_;
  growing_.insert(lease.ticket_);
  changed_.notify_all();  // younger growers waiting now give way
  // With a capacity of 100, tickets 3 and 5 hold 40 each and both want 70. If 5 waits first, the
  // arrival of 3 wakes it and it gets Yield; once its holder drops the 40, 3 gets its 30 more.
  changed_.wait(lock, [&] { return in_use_ + more <= capacity_ || *growing_.begin() < lease.ticket_; });
  growing_.erase(lease.ticket_);
  changed_.notify_all();
  // The wait ends for either of two reasons, so the fit is tested again; growth that fits is
  // granted even while an older lease waits.
  if (in_use_ + more > capacity_) return Growth::Yield;
  in_use_ += more;
  lease.bytes_ = total;
  peak_ = std::max(peak_, in_use_);
  return Growth::Granted;
}

void RecompBudget::shrink(Lease& lease, std::uint64_t total) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= lease.bytes_ - total;
    lease.bytes_ = total;
  }
  changed_.notify_all();
}

void RecompBudget::give_back(const Lease& lease) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= lease.bytes_;
  }
  changed_.notify_all();
}

void RecompBudget::set_capacity(std::uint64_t capacity) {
  {
    std::lock_guard lock(mutex_);
    // Leases already granted keep their bytes, so in_use_ can stay above a lowered capacity until
    // they shrink or go.
    capacity_ = std::max<std::uint64_t>(capacity, 1);
  }
  changed_.notify_all();
}

std::uint64_t RecompBudget::capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

std::uint64_t RecompBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::uint64_t RecompBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void RecompBudget::reset_peak() {
  std::lock_guard lock(mutex_);
  // Restarts from what is held now, since the peak can never be below it.
  peak_ = in_use_;
}

RecompBudget& recomp_budget() {
  static RecompBudget budget(default_recomp_bound(physical_memory()));
  return budget;
}

}  // namespace quobra
