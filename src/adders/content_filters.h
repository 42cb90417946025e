#pragma once
// The per-file decision of the adders between a media codec, Deflate
// recompression and plain storage, and the filtered encodings it leads to.
// Called by encode_entry for every file, so every adder decides alike.

#include <cstdint>
#include <expected>

#include "adders/entry_encoder.h"
#include "adders/input_gathering.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "media/source_file.h"
#include "util/byte_stream.h"

namespace quobra {

// Writes the whole entry (record, filtered data, CRC-32) when a filter is
// used, or the plain entry of a recompression candidate whose container is
// not kept (its bytes are already in memory), and returns true; returns
// false, having written nothing and with the file back at offset 0, when
// the file is to be stored plain by the caller.
std::expected<bool, CommandError> encode_with_content_filters(ByteWriter& out, const AddEntry& entry,
                                                              const JobOptions& options, EncodeFlags flags,
                                                              SourceFile& file, std::uint64_t size,
                                                              EntryOutcome& outcome,
                                                              InputProgress& progress = input_done_at_once());

}  // namespace quobra
