#pragma once
// The maximum-mode adder: writes one block per planned group, in plan order,
// and the end block. With two or more groups and threading allowed every
// group is compressed by a worker thread of its own into a Spool (memory up
// to a limit, then a part file beside the archive); the calling thread waits
// for all of them and appends their outputs in plan order, so the archive's
// bytes never depend on timing and equal those of the sequential path, which
// codes the groups one after the other straight into the sink. The first
// failure in plan order decides; later results are dropped and no part file
// remains, whatever the outcome.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "adders/entry_encoder.h"
#include "adders/group_planner.h"
#include "adders/input_gathering.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "split/archive_sink.h"

namespace quobra {

struct ParallelAddResult {
  std::unique_ptr<ArchiveSink> sink;
  AddStats stats;
};

// Takes over the sink (positioned after the archive header) and hands it
// back with the whole block stream written, end block and final 0x00
// included. On failure the sink is dropped with the error.
std::expected<ParallelAddResult, CommandError> add_entries_parallel(std::unique_ptr<ArchiveSink> sink,
                                                                    const MaximumPlan& plan,
                                                                    const std::vector<AddEntry>& entries,
                                                                    const JobOptions& options, EncodeFlags flags,
                                                                    bool threaded, const std::string& archive_path);

// Memory a worker's Spool may hold for a plan of `groups` groups.
std::uint64_t group_spool_limit(std::size_t groups);

// Memory a block coder of this spec holds while it runs (an estimate).
std::uint64_t coder_memory_estimate(CodecSpec spec);

// Test seam: called at the start of every worker of the threaded path with
// the group's position; a probe that throws stands for an internal failure.
using GroupWorkerProbe = void (*)(std::size_t group);
void set_group_worker_probe(GroupWorkerProbe probe);

}  // namespace quobra
