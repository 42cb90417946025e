#pragma once
// The print command p: the decoded data of the chosen file entries, one after
// the other, on standard output and nothing else. Reads native archives and
// ZIP, TAR, TAR.GZ and GZIP files. Standard output is held for the whole
// command; a failed write (a full disk, a closed pipe) ends it with an error.

#include "job/command_console.h"
#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

// The data goes to the console's output, nothing else to the console.
CommandOutcome run_print_command(const JobOptions& options, CommandConsole& console);

}  // namespace quobra
