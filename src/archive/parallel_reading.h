#pragma once
// How a reading command spends its threads: with -mt<N> (all cores when not
// given) an engine-2 archive's blocks are decoded up to N at once, and
// Deflate rebuilds run on N worker threads beside the reading thread. One
// thread (-mt1) reads exactly as the sequential reader always did.

#include <cstddef>

#include "archive/archive_reader.h"
#include "archive/job_options.h"

namespace quobra {

// The job's thread count: its -mt value, or the number of cores.
std::size_t reading_threads(const JobOptions& options);

// Puts the block read-ahead under an opened engine-2 reader when the job has
// two or more threads; otherwise, or when the threads cannot be started, the
// reader stays sequential. Call before anything is read from the payload.
void read_blocks_ahead(ArchiveReader& reader, const JobOptions& options);

}  // namespace quobra
