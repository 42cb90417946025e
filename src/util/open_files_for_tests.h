#pragma once
// What a running process has open, seen through /proc, for tests of
// programs that write files without a name until they are whole.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quobra::testing {

// The largest file that process `pid` holds open in `folder` without a name
// there (a nameless file, or one whose name is gone); 0 when there is none.
std::uint64_t largest_nameless_file(pid_t pid, const std::string& folder);

}  // namespace quobra::testing
