#pragma once
// Predicts the header of a dynamic Huffman block from the block's own symbol
// frequencies: the code lengths a compressor would derive, how it would
// run-length code them, and the code-length code. compute_code_lengths runs
// on both sides and must agree bit for bit, so its heap order and tie rules
// are part of the reconstruction format.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tolvane/cabac_codec.h"
#include "tolvane/deflate/deflate_format.h"
#include "tolvane/tolvane_error.h"

namespace tolvane {

struct SymbolFrequencies {
  std::array<std::uint16_t, 316> literal{};
  std::array<std::uint16_t, 30> distance{};
  void reset() {
    literal.fill(0);
    distance.fill(0);
    literal[256] = 1;
  }
  void count(const DeflateToken& t) {
    if (!t.is_reference) {
      ++literal[t.literal];
    } else {
      ++literal[257 + length_code_of(t.reference.length())];
      ++distance[distance_code_of(t.reference.dist)];
    }
  }
};

// Code lengths limited to max_length; the vector ends at the highest used
// symbol (two entries [1, 1] when fewer than two symbols are used and the
// only one, if any, is symbol 0).
std::vector<std::uint8_t> compute_code_lengths(std::span<const std::uint16_t> frequencies, unsigned max_length);

// The predicted count of code-length code lengths for the computed lengths cl.
std::uint32_t predict_code_length_code_count(const std::vector<std::uint8_t>& cl);

// Predicted TreeCode kind (0, 16, 17, 18) at position i of the predicted
// length sequence s; has_prev/prev describe the previous TreeCode's start.
std::uint8_t predict_tree_code_kind(const std::vector<std::uint8_t>& s, std::size_t i, bool has_prev,
                                    std::uint8_t prev);
// Predicted value for a TreeCode of the given kind at position i.
std::uint8_t predict_tree_code_value(const std::vector<std::uint8_t>& s, std::size_t i, std::uint8_t kind);

// Analysis: pushes the corrections for a block's header.
void analyse_tree(const SymbolFrequencies& freq, const DynamicHuffmanHeader& header, CorrectionEncoder& encoder);
// Rebuild: reads the corrections back into a header.
TolvaneResult<DynamicHuffmanHeader> rebuild_tree(const SymbolFrequencies& freq, CorrectionDecoder& decoder);

}  // namespace tolvane
