#include "recomp/recomp_budget.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quobra {

namespace {

struct BudgetState {
  std::mutex lock;
  std::condition_variable released;
  std::uint64_t in_use = 0;
  std::uint64_t peak = 0;
};

BudgetState& budget_state() {
  static BudgetState state;
  return state;
}

}  // namespace

RecompBudgetLease::RecompBudgetLease(std::uint64_t bytes) : bytes_(bytes) {
  BudgetState& state = budget_state();
  std::unique_lock hold(state.lock);
  state.released.wait(hold, [&] { return state.in_use == 0 || state.in_use + bytes_ <= kRecompMemoryBudget; });
  state.in_use += bytes_;
  state.peak = std::max(state.peak, state.in_use);
}

RecompBudgetLease::~RecompBudgetLease() {
  BudgetState& state = budget_state();
  {
    std::lock_guard hold(state.lock);
    state.in_use -= bytes_;
  }
  state.released.notify_all();
}

std::uint64_t recomp_budget_in_use() {
  std::lock_guard hold(budget_state().lock);
  return budget_state().in_use;
}

std::uint64_t recomp_budget_peak() {
  std::lock_guard hold(budget_state().lock);
  return budget_state().peak;
}

}  // namespace quobra
