#pragma once
// The machine's memory, which the process-wide memory budgets are sized from.

#include <cstdint>

namespace quobra {

// Bytes of physical memory; 0 when the system does not say. Safe from any thread.
std::uint64_t physical_memory();

}  // namespace quobra
