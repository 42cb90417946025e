#pragma once
// The extract commands: x recreates every entry under its stored folder path,
// e writes every file straight into the destination under its last name.
// Reads a solid archive once, front to back; entry names are made safe and no
// symbolic link in the destination is followed.

#include "foreign/foreign_extract.h"
#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

CommandOutcome extract_archive(const JobOptions& options);

// The extractor's form: with a selection, exactly the entries whose stored
// names are in it are written (names and excludes are not consulted), placed
// without the selection's folder prefix, the current entry name is published
// after each file, and reading stops once every selected entry was met, so
// the archive's end is then not verified. Without one, as above.
CommandOutcome extract_archive(const JobOptions& options, const EntrySelection* selection);
// The same, reporting through `console` instead of the terminal's.
CommandOutcome extract_archive(const JobOptions& options, const EntrySelection* selection, ExtractConsole& console);

}  // namespace quobra
