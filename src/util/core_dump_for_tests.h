#pragma once
// Test support only: a core dump of the running process, taken by gdb's
// gcore as a user or a crash reporter would take one, and a search of it for
// the bytes of a secret. Linux only.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace quobra::testing {

// Writes a core of this process into `folder` with gcore and returns its
// path, or why none could be taken (no gcore on PATH, no permission to
// attach): a test skips with that text. The calling thread waits meanwhile;
// other threads are stopped while gdb reads them.
std::expected<std::string, std::string> dump_this_process(const std::string& folder);

// How many times `needle` occurs in the file (overlapping occurrences count);
// the file is read in blocks, so a core of any size can be searched.
std::expected<std::size_t, std::string> count_in_file(const std::string& path, std::string_view needle);

}  // namespace quobra::testing
