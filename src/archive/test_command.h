#pragma once
// The test command: reads every entry of an archive to its end and checks
// each file's data against its stored CRC-32, writing nothing to disk.

#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

CommandOutcome run_test_command(const JobOptions& options);

}  // namespace quobra
