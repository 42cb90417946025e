#pragma once
// Encodes one audio-codec block and proves that it decodes back to the
// same samples, falling back to the plain coding when it does not.

#include <cstdint>
#include <vector>

#include "nac/nac_format.h"
#include "util/io_error.h"

namespace quobra {

inline constexpr const char* kNacSelfCheckMessage =
    "internal error: audio codec self-check failed (use -mc- to disable media filters)";

// The block for `channels` (1..8 vectors of n >= 1 samples each) at `bits`
// bits per sample; an error of kind Other with kNacSelfCheckMessage when
// neither coding reproduces the samples.
IoResult<std::vector<std::uint8_t>> encode_checked_nac_block(const NacChannels& channels, unsigned bits,
                                                             unsigned effort);

}  // namespace quobra
