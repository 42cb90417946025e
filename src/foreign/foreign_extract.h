#pragma once
// Extracting a ZIP, TAR, TAR.GZ or GZIP archive to a folder: which entries
// are wanted, safe output paths, the overwrite policy, copying and checking
// the data, times and permission bits. Links and special files are never
// created. Problems with single entries are warnings; the run goes on.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "job/command_error.h"
#include "job/job_options.h"
#include "job/safe_paths.h"

namespace quobra {

// What an extraction started from the extractor's browser acts on: the
// entries named in `names` (exact listed names), placed without `prefix`
// when their name starts with it.
struct EntrySelection {
  std::string prefix;
  std::set<std::string> names;
};

// Where an extraction's per-file lines, warnings and questions go. The
// default writes lines to standard output, warnings to standard error and
// asks on the terminal.
class ExtractConsole {
 public:
  virtual ~ExtractConsole() = default;
  virtual void line(std::string_view text);
  virtual void warning(std::string_view text);
  virtual OverwriteAnswer ask(std::string_view question);
};

// Status 0, 1 when an entry was skipped with a counted warning, or the error
// that ended the run (files finished before it stay). With a selection the
// job's name and exclude patterns are not consulted.
CommandOutcome extract_foreign_archive(const JobOptions& job);
CommandOutcome extract_foreign_archive(const JobOptions& job, const EntrySelection* selection,
                                       ExtractConsole& console);

}  // namespace quobra
