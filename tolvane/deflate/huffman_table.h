#pragma once
// Huffman code tables of Deflate: the decoding table the reader builds per
// block, and the canonical (RFC 1951 section 3.2.2) codes the writer sends.

#include <cstdint>
#include <span>
#include <vector>

#include "tolvane/tolvane_error.h"

namespace tolvane {

// Decoding table for one exactly complete prefix code of lengths 1..15.
// Indexed by the next max_length input bits (LSB first); each entry holds
// symbol << 4 | code length.
struct HuffmanDecodeTable {
  unsigned max_length = 0;
  std::vector<std::uint16_t> entries;
};

// Fails with InvalidDeflate "Invalid Huffman code lengths" when the list is
// empty, a length exceeds 15, or the code is not exactly complete (an empty
// code and a single length-1 code are both rejected).
TolvaneResult<HuffmanDecodeTable> build_huffman_decode_table(std::span<const std::uint8_t> lengths);

// One code per symbol, bit-reversed so that sending its length bits LSB first
// puts the most significant bit first; symbols of length 0 get 0. The lengths
// are not checked for completeness. Lengths above 15 are the caller's fault.
std::vector<std::uint16_t> canonical_codes(std::span<const std::uint8_t> lengths);

std::uint32_t reverse_bits(std::uint32_t code, unsigned length);

}  // namespace tolvane
