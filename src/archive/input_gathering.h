#pragma once
// Turns the names of an add command into the ordered list of entries of the
// new archive: arguments in their order, each folder's entry right before its
// contents, folder contents sorted bytewise. Symbolic links, special files,
// over-long and excluded names and the archive being written are skipped;
// what cannot be read becomes a warning. Nothing is opened for reading here.

#include <cstdint>
#include <string>
#include <vector>

#include "job/job_options.h"

namespace quobra {

struct AddEntry {
  std::string disk_path;
  std::string entry_name;
  std::uint64_t mtime = 0;  // seconds since 1970; 0 before 1970 or unknown
  std::uint64_t size = 0;   // 0 for folders
  std::uint32_t mode = 0;   // st_mode & 07777
  bool folder = false;
};

struct GatheredInputs {
  std::vector<AddEntry> entries;
  std::uint32_t warnings = 0;
};

// Never fails. Uses options.names, options.excludes and options.path_mode.
GatheredInputs gather_inputs(const JobOptions& options, const std::string& output_path);

// Bytewise unsigned order; a prefix sorts first.
bool compare_entry_names(std::string_view a, std::string_view b);

}  // namespace quobra
