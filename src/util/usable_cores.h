#pragma once
// How many processors this process may run on: the CPUs of its affinity mask
// (taskset, a container's cpuset), not every CPU the machine has online, so
// that "all cores" never starts more busy threads than can run at once.

namespace quobra {

// At least 1; safe from any thread.
unsigned usable_cores();

}  // namespace quobra
