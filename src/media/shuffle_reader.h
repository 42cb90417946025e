#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "media/media_format.h"
#include "media/shuffle_format.h"

namespace quobra {

// Clears `out` and fills it with the interleaved bytes of the block whose
// n × bytes_per_frame plane bytes are `planes`; undoes the delta and
// advances `delta` (one entry per channel) when `use_delta` is set.
void unshuffle_pcm_bytes(std::span<const std::uint8_t> planes, const AudioFilterParams& params, std::uint32_t n,
                         bool use_delta, ShuffleDeltaState& delta, std::vector<std::uint8_t>& out);

}  // namespace quobra
