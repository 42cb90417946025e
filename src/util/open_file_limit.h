#pragma once
// How many descriptors this process may hold open. The usual soft limit
// (1024) is kept low for programs that still poll with select(); the hard
// limit above it is this process's to take, which a run that holds a
// descriptor for each of many finished files does.

#include <cstdint>

namespace quobra {

// Raises the soft limit of open descriptors to the hard limit, at most
// 65,536 (never lowers it), and returns the soft limit in effect then;
// 1024 when the limit cannot be read. Safe from any thread.
std::uint64_t raise_open_file_limit();

}  // namespace quobra
