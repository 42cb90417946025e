#pragma once
// Encoding of audio-codec blocks. For every channel the encoder estimates
// the bit cost of each candidate coding from the samples and writes only the
// cheapest. Pure computation; any number of calls may run at once.

#include <cstdint>
#include <span>
#include <vector>

#include "bits/nac_bit_writer.h"
#include "nac/nac_format.h"

namespace quobra {

// Effort selects the linear-prediction orders tried (0, 1, anything else = 2).
// `fallback` codes channels independently and every subframe verbatim: the
// plain form the self-check falls back on.
std::vector<std::uint8_t> encode_nac_block(const NacChannels& channels, unsigned bits, unsigned effort,
                                           bool fallback);

// Appends one subframe of the samples at width w (1..33).
void encode_nac_subframe(NacBitWriter& writer, std::span<const std::int64_t> samples, unsigned width,
                         unsigned effort, bool fallback);

struct RicePartitionPlan {
  unsigned order = 0;                 // 0..8
  std::vector<std::uint8_t> parameters;  // 2^order Rice parameters, 0..31
  std::uint64_t bits = 0;             // estimated size including all headers (saturates)
};

RicePartitionPlan plan_rice_partitions(std::span<const std::int64_t> residual);
void write_rice_residual(NacBitWriter& writer, std::span<const std::int64_t> residual,
                         const RicePartitionPlan& plan);

// The effort for an archive setting: J is 0 in store mode, the Zstandard
// level in Zstandard mode and 19 in maximum mode.
inline unsigned nac_effort_for_level(int j) { return j < 2 ? 0 : (j < 10 ? 1 : 2); }

}  // namespace quobra
