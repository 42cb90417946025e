#pragma once
// The delete command d. A solid archive cannot be edited in place, so the
// command writes a complete new archive without the chosen entries and then
// puts it in the old one's place. Kept entries are copied as stored (filtered
// data is never decoded); the coders of the blocks, the legal statement, the
// cover, the volume layout and a self-extractor's program part are kept. The
// new archive grows under temporary names: until it is complete the old one
// is untouched, and a failure or cancel removes every temporary part. With
// two or more threads (the job's -mt, all cores by default) a block
// stream's blocks are decoded ahead and coded again on workers, and written
// in order: the new archive's bytes are those of one thread.

#include <cstdint>
#include <expected>

#include "foreign/foreign_kind.h"
#include "job/command_console.h"
#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

struct EntrySelection;

// Deletes the entries chosen by the job's names and excludes and returns how
// many were deleted. Unless the job is quiet, a line for each deleted entry
// and the summary go to the console.
std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options, CommandConsole& console);

// The extractor's delete job: deletes the entries whose stored name is in the
// selection, and everything inside a selected folder; names and excludes of
// the job are not consulted. An empty selection deletes nothing (NoMatch).
std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options,
                                                              const EntrySelection& selection,
                                                              CommandConsole& console);

// Why a foreign archive's entries cannot be deleted (Fatal): what the delete
// command answers, and what the extractor says before asking to confirm.
CommandError foreign_delete_refusal(ForeignKind kind);

}  // namespace quobra
