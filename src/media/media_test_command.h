#pragma once
// The media test command: for each named file, whether the content filters
// recognise it and how large each media filter makes it, measured on the
// whole file. Writes no archive and changes no file.

#include <ostream>

#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

// The NAC effort for a job's compression setting.
unsigned media_effort_for(const JobOptions& job);

// Measures every file of job.names in order and prints the table to `out`
// and warnings to `err`. Returns status 1 when a warning was printed, else 0;
// never a CommandError.
CommandOutcome run_media_test(const JobOptions& job, std::ostream& out, std::ostream& err);

// The file name as shown in the table: whole up to 28 characters, else
// "..." and its last 25 characters.
std::string media_display_name(std::string_view name);

}  // namespace quobra
