#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "media/media_format.h"
#include "media/shuffle_format.h"

namespace quobra {

// Returns the n × bytes_per_frame plane bytes of a block of n interleaved
// frames (`block` holds at least that many bytes) and advances `delta` (one
// entry per channel) when `use_delta` is set.
std::vector<std::uint8_t> shuffle_pcm_bytes(std::span<const std::uint8_t> block, const AudioFilterParams& params,
                                            std::uint32_t n, bool use_delta, ShuffleDeltaState& delta);

}  // namespace quobra
