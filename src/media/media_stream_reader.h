#pragma once
// Turns the filtered stream of a media entry (filter kinds 1 and 2) back into
// the file's own bytes. Runs on the reading command's thread; keeps nothing
// between entries.

#include <cstdint>
#include <expected>
#include <string_view>

#include "job/command_error.h"
#include "media/entry_output.h"
#include "media/filter_frame_reader.h"
#include "media/filter_params.h"

namespace quobra {

inline constexpr std::string_view kMediaReadContext = "Reading media data";

// Validates the header against the entry's recorded size, decodes the
// entry's frames into `out` and makes the closing checks. Every failure of
// parameters, frames, decoders or the output is wrapped with "Reading media
// data". The caller compares out.crc32() with the stored CRC-32.
std::expected<void, CommandError> decode_media_entry(FilterFrameReader& frames, const FilterHeader& header,
                                                     std::uint64_t entry_size, std::string_view entry_name,
                                                     EntryOutputWriter& out);

// The closing checks of every filtered entry: nothing may be left in the
// frames and exactly the recorded size must have come out.
std::expected<void, CommandError> finish_filtered_entry(FilterFrameReader& frames, const EntryOutputWriter& out,
                                                        std::uint64_t entry_size, std::string_view entry_name);

// The largest stored NAC block of n frames of C channels.
inline std::uint64_t max_nac_block_length(std::uint32_t n, unsigned channels) {
  return std::uint64_t{n} * channels * 5 + 4096;
}

}  // namespace quobra
