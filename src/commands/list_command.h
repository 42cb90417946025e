#pragma once
// The listing commands: l (attributes, size, date, name), v (the same with
// the CRC-32, and the method for foreign archives) and lb (names only). A
// native archive is solid, so listing it reads it once to its verified end;
// foreign archives are listed from the foreign readers' listing.

#include <cstdint>
#include <string>

#include "job/command_console.h"
#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

// Status 0, also after CRC warnings; NoMatch when names were given and
// nothing was listed. The listing goes to the console's output, a CRC
// warning to its problems.
CommandOutcome run_list_command(const JobOptions& options, CommandConsole& console);

// "d" or "-" by the folder flag alone, then rwx for the permission bits 8..0.
std::string format_unix_mode(bool folder, std::uint32_t mode);

// Seconds since 1970-01-01 00:00 UTC (earlier times negative) as
// "YYYY-MM-DD HH:MM" in the proleptic Gregorian calendar; seconds dropped.
std::string format_utc_minute(std::int64_t seconds);

// 70 '-' characters.
std::string rule_line();

}  // namespace quobra
