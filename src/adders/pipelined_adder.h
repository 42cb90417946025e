#pragma once
// The threaded adder of the store and Zstandard engines: in batches of up to
// three entries per thread, worker threads encode one entry each (content
// filters included) into a Spool of their own, and the archive writer, which
// compresses, takes the entries in entry order: the calling thread appends
// the Spool of an entry whose worker has finished by its turn, and an entry
// whose worker is still at it gets the writer and writes the rest of its
// encoding straight into it (SpoolRelay), so that a large file is coded as
// it is read. The bytes handed to the writer equal those of the sequential
// adder; no spill file remains, whatever the outcome. `out` is used by one
// thread at a time and must not be touched by others while this runs.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "adders/entry_encoder.h"
#include "adders/input_gathering.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "util/byte_stream.h"

namespace quobra {

std::expected<void, CommandError> add_entries_pipelined(ByteWriter& out, const std::vector<AddEntry>& entries,
                                                        const std::vector<std::size_t>& order,
                                                        const JobOptions& options, EncodeFlags flags,
                                                        std::uint64_t threads, const std::string& archive_path,
                                                        AddStats& stats);

// Entries per batch and the Spool limit of each, for a thread count and the
// number of entries to add.
std::size_t pipeline_batch_size(std::uint64_t threads, std::size_t entries);
std::uint64_t pipeline_spool_limit(std::size_t batch_size);

// Test seam: called at the start of every pipelined worker with the entry's
// position in the order; a probe that throws stands for an internal failure.
using EntryWorkerProbe = void (*)(std::size_t position);
void set_entry_worker_probe(EntryWorkerProbe probe);

}  // namespace quobra
