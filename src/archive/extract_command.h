#pragma once
// The extract commands: x recreates every entry under its stored folder path,
// e writes every file straight into the destination under its last name.
// Reads a solid archive once, front to back; entry names are made safe and no
// symbolic link in the destination is followed.

#include "archive/command_error.h"
#include "archive/job_options.h"

namespace quobra {

CommandOutcome extract_archive(const JobOptions& options);

}  // namespace quobra
