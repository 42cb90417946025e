#pragma once
// The process-wide bound on the memory that recompressions running at the
// same time may hold. Each worker reserves an estimate before it reads a
// candidate file and gives it back when the file is done; a worker whose
// reservation does not fit waits. A reservation larger than the whole budget
// is granted once nothing else is held, so every file gets its turn.

#include <cstdint>

namespace quobra {

// A file, its container (several times the file when streams expand) and
// the analysis of one stream: a 12 MB gzip file of text peaks near 20 times
// its size.
inline constexpr std::uint64_t kRecompMemoryBudget = std::uint64_t{2} << 30;
inline std::uint64_t recomp_memory_estimate(std::uint64_t file_size) { return file_size * 24; }

class RecompBudgetLease {
 public:
  // Waits until `bytes` fit within the budget (or nothing else is held).
  explicit RecompBudgetLease(std::uint64_t bytes);
  ~RecompBudgetLease();
  RecompBudgetLease(const RecompBudgetLease&) = delete;
  RecompBudgetLease& operator=(const RecompBudgetLease&) = delete;

 private:
  std::uint64_t bytes_;
};

// What the leases of this process hold now, and the most they ever held.
std::uint64_t recomp_budget_in_use();
std::uint64_t recomp_budget_peak();

}  // namespace quobra
