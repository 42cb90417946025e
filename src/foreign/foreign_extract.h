#pragma once
// Extracting a ZIP, TAR, TAR.GZ or GZIP archive to a folder: which entries
// are wanted, safe output paths, the overwrite policy, copying and checking
// the data, times and permission bits. Links and special files are never
// created. Problems with single entries are warnings; the run goes on.

#include "job/command_error.h"
#include "job/extract_console.h"
#include "job/file_placer.h"
#include "job/job_options.h"

namespace quobra {

// Status 0, 1 when a warning was given, or the error that ended the run
// (files finished before it stay). Every entry is selected and placed by the
// same rules as a native archive's (FilePlacer); with a selection the job's
// name and exclude patterns are not consulted.
CommandOutcome extract_foreign_archive(const JobOptions& job);
CommandOutcome extract_foreign_archive(const JobOptions& job, const EntrySelection* selection,
                                       ExtractConsole& console);

}  // namespace quobra
