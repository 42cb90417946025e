#pragma once
// The one bound on the memory that Deflate recompression holds at once in a
// process: the adders' candidate files with their containers and the
// analysis of the current stream, and the readers' captured containers and
// set-aside plain bytes. Every lease is charged with what its holder really
// holds, learned as it grows: a holder asks for more before it takes more,
// and waits while that does not fit.
//
// Two growing holders must never wait for each other, so only the oldest
// waits: a lease whose growth does not fit is told to give way (Yield)
// while an older lease is waiting to grow, and its holder then drops
// everything and starts its work again with a new lease. A holder that
// gives way redoes work but makes the same bytes, so what is written never
// depends on timing. A lease that would pass the whole bound is refused
// (TooLarge) at once, which depends only on the bound and the data.
// Safe from any thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "util/ticket_queue.h"

namespace quobra {

// An eighth of the machine's memory, never above 4 GiB; 1 GiB when the
// machine does not say.
std::uint64_t default_recomp_bound(std::uint64_t physical_memory);

class RecompBudget {
 public:
  explicit RecompBudget(std::uint64_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  RecompBudget(const RecompBudget&) = delete;
  RecompBudget& operator=(const RecompBudget&) = delete;

  enum class Growth { Granted, TooLarge, Yield };

  // Bytes held until dropped or resized. Must not outlive its budget; one
  // thread at a time.
  class Lease {
   public:
    Lease() = default;
    ~Lease() { release(); }
    Lease(Lease&& other) noexcept : budget_(other.budget_), ticket_(other.ticket_), bytes_(other.bytes_) {
      other.budget_ = nullptr;
    }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    std::uint64_t bytes() const { return budget_ ? bytes_ : 0; }
    // The bound of the budget it is on (0 for an empty lease).
    std::uint64_t bound() const { return budget_ ? budget_->capacity() : 0; }
    // Shrinks at once, or grows once `total` fits (see above). An empty
    // lease is never granted more.
    Growth resize(std::uint64_t total);
    void release();

   private:
    friend class RecompBudget;
    Lease(RecompBudget* budget, std::uint64_t ticket, std::uint64_t bytes)
        : budget_(budget), ticket_(ticket), bytes_(bytes) {}
    RecompBudget* budget_ = nullptr;
    std::uint64_t ticket_ = 0;
    std::uint64_t bytes_ = 0;
  };

  // Waits, in the order asked, until `bytes` fit and no lease waits to
  // grow; nothing when `bytes` alone passes the bound.
  std::optional<Lease> acquire(std::uint64_t bytes);

  // Changes the bound for what is asked from now on (at least 1 byte).
  void set_capacity(std::uint64_t capacity);
  std::uint64_t capacity() const;
  std::uint64_t in_use() const;
  // The most held at once since construction or the last reset_peak.
  std::uint64_t peak() const;
  void reset_peak();

 private:
  Growth grow(Lease& lease, std::uint64_t total);
  void shrink(Lease& lease, std::uint64_t total);
  void give_back(const Lease& lease);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t capacity_;
  std::uint64_t in_use_ = 0;
  std::uint64_t peak_ = 0;
  TicketQueue queue_;                // leases are granted in the order asked
  std::set<std::uint64_t> growing_;  // tickets of leases waiting to grow
};

// The process's budget, at default_recomp_bound of this machine.
RecompBudget& recomp_budget();

}  // namespace quobra
