#pragma once
// Decoding of audio-codec blocks. Every block decodes on its own; the
// functions keep no state and run on any thread.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bits/nac_bit_reader.h"
#include "nac/nac_format.h"

namespace quobra {

using NacResult = std::expected<NacChannels, std::string>;

// Decodes one block of `frames` (1..4096) frames of `channels` (1..8)
// channels at `bits` (8, 16, 24, 32) bits per sample. Returns one vector of
// `frames` samples per channel, or the decoder's error text. Bytes after the
// last subframe are ignored.
NacResult decode_nac_block(std::span<const std::uint8_t> block, unsigned channels, unsigned bits,
                           std::uint32_t frames);

// Decodes one subframe of n samples at width w (1..33) and advances the reader.
std::expected<std::vector<std::int64_t>, std::string> decode_nac_subframe(NacBitReader& reader,
                                                                          std::uint32_t n, unsigned width);

// Reads a partitioned Rice residual of m values.
std::expected<std::vector<std::int64_t>, std::string> decode_rice_residual(NacBitReader& reader,
                                                                           std::uint32_t m);

// Each appends one sample per residual to `samples`, which holds the
// order warm-up samples already.
void restore_fixed_prediction(std::span<const std::int64_t> residuals, std::vector<std::int64_t>& samples,
                              unsigned order);
void restore_lpc_prediction(std::span<const std::int64_t> residuals, std::vector<std::int64_t>& samples,
                            std::span<const std::int64_t> coefficients, unsigned shift);

// left - side and side + right, over the shorter of the two vectors.
std::vector<std::int64_t> rebuild_right_channel(std::span<const std::int64_t> left,
                                                std::span<const std::int64_t> side);
std::vector<std::int64_t> rebuild_left_channel(std::span<const std::int64_t> side,
                                               std::span<const std::int64_t> right);

}  // namespace quobra
