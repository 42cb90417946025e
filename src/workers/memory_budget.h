#pragma once
// A process-wide cap on the memory that compression workers hold at once.
// A worker leases what it is about to hold (its coder and its Spool, or a
// file read whole) and waits while the lease would not fit; leases are
// granted in the order they were asked for. Waiting changes only when a
// worker runs, never what it writes, so archives do not depend on the cap.
// A lease larger than the whole budget is cut to the budget, so it is
// granted once everything else is back. Safe from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "util/ticket_queue.h"

namespace quobra {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  // Changes the cap for leases asked for from now on (at least 1 byte).
  void set_capacity(std::uint64_t capacity);
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Bytes held until dropped; an empty lease holds nothing. Must not outlive
  // its budget.
  class Lease {
   public:
    Lease() = default;
    ~Lease() { release(); }
    Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    std::uint64_t bytes() const { return budget_ ? bytes_ : 0; }
    void release();

   private:
    friend class MemoryBudget;
    Lease(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Blocks until `bytes` (at most the capacity) fit. 0 returns at once.
  Lease acquire(std::uint64_t bytes);

  std::uint64_t capacity() const { return capacity_.load(); }
  std::uint64_t in_use() const;
  // The most ever held at once since construction.
  std::uint64_t peak() const;

 private:
  void give_back(std::uint64_t bytes);

  std::atomic<std::uint64_t> capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t in_use_ = 0;
  std::uint64_t peak_ = 0;
  TicketQueue queue_;
};

// Coders and Spools of maximum-mode workers: half the machine's memory,
// between 1 GiB and 3 GiB. (Files that an entry's encoding reads whole are
// bounded by the recompression budget, leased inside encode_entry while the
// worker holds this one, never the other way round.)
MemoryBudget& worker_memory_budget();

}  // namespace quobra
