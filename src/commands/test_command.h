#pragma once
// The test command: reads every entry of an archive to its end and checks
// each file's data against its stored CRC-32, writing nothing to disk.

#include "job/command_console.h"
#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

// Report lines and the names of damaged files go to the console.
CommandOutcome run_test_command(const JobOptions& options, CommandConsole& console);

}  // namespace quobra
