#pragma once
// Memory for passwords, keys and whatever is computed from them: whole pages
// of their own, mapped privately and marked so that a core dump of the
// process leaves them out (MADV_DONTDUMP), and overwritten with zeros before
// they go back to the system. Any thread may allocate and free; a block is
// freed with the size it was allocated with.

#include <cstddef>

namespace quobra {

// A zero-filled block of at least `size` bytes (size 0 gives nullptr), or
// nullptr when the system has no memory for it. Contents are excluded from
// core dumps where the kernel allows it (Linux 3.4 and later); where it does
// not, the block is still wiped when freed.
void* allocate_secret_memory(std::size_t size);

// Wipes the block's pages and unmaps them. `size` is the one given to
// allocate_secret_memory; a nullptr block is ignored.
void free_secret_memory(void* block, std::size_t size);

// Tests look at a block at the moment it is given back, after it was wiped
// and before it is unmapped; nullptr stops looking.
using SecretReleaseObserver = void (*)(const void* block, std::size_t size);
void observe_secret_releases_for_tests(SecretReleaseObserver observer);

// Overwrites memory with zeros in a way the optimiser keeps.
void wipe_memory(void* data, std::size_t size);

}  // namespace quobra
