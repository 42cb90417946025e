#pragma once
// A varied folder tree, and its round trip through the quobra program: add,
// test, extract, diff -r, times and modes.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/program_sandbox_for_tests.h"

namespace quobra::testing {

std::string join_args(const std::vector<std::string>& args);

// Half lines of text, half noise, in 4 KiB runs: compressible, but not trivially.
std::string mixed_content(std::size_t size, unsigned seed);
std::string noise(std::size_t size, unsigned seed);

// "tree" below root: nested folders, an empty folder, an empty file, a 10 MiB
// file, names with spaces and non-ASCII letters, and a spread of modes and
// times. kVariedTreeEntries is the number of files and folders in it.
void build_varied_tree(const std::string& root);
inline constexpr std::size_t kVariedTreeEntries = 18;

// Every file and folder below `from` has its counterpart below `to`: files
// keep their time and their permission bits with the owner's read bit added,
// folders keep their time and get the default mode.
void expect_times_and_modes(const std::string& from, const std::string& to);

// Adds the folder `tree` with the options as t.qob, tests it and extracts it
// into out/; checks every step. Returns the archive's bytes.
std::vector<std::uint8_t> tree_round_trip(const ProgramSandbox& box, const std::vector<std::string>& options,
                                          const std::string& tree, std::size_t entries);

}  // namespace quobra::testing
