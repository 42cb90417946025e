/*
 * Assigns canonical Huffman codes from code lengths and, for decoding, spreads them over a direct
 * lookup table. build_huffman_decode_table first checks that the lengths form a complete code,
 * then takes the codes from canonical_codes, which reverses their bits through reverse_bits.
 */
#include "tolvane/deflate/huffman_table.h"

#include <array>

namespace tolvane {

std::uint32_t reverse_bits(std::uint32_t code, unsigned length) {
  std::uint32_t r = 0;
  for (unsigned i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

TolvaneResult<HuffmanDecodeTable> build_huffman_decode_table(std::span<const std::uint8_t> lengths) {
  std::array<unsigned, 16> count{};
  if (lengths.empty()) return tolvane_fail(invalid_deflate_error("Invalid Huffman code lengths"));
  unsigned max_length = 0;
  for (std::uint8_t len : lengths) {
    if (len > 15) return tolvane_fail(invalid_deflate_error("Invalid Huffman code lengths"));
    if (len != 0) {
      ++count[len];
      if (len > max_length) max_length = len;
    }
  }
  // Exactly complete: 2 codes available at length 1, doubled per length.
  long available = 2;
  for (unsigned len = 1; len < 15; ++len) {
    // Holds the codes still free at this length. Lengths {1,2,2} give 2 - 1 = 1, doubled to 2,
    // then 2 - 2 = 0.
    available -= count[len];
    if (available < 0) return tolvane_fail(invalid_deflate_error("Invalid Huffman code lengths"));
    available *= 2;
  }
  if (available != static_cast<long>(count[15])) {
    return tolvane_fail(invalid_deflate_error("Invalid Huffman code lengths"));
  }
  HuffmanDecodeTable table;
  table.max_length = max_length;
  table.entries.assign(std::size_t{1} << max_length, 0);
  std::vector<std::uint16_t> codes = canonical_codes(lengths);
  for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
    unsigned len = lengths[sym];
    if (len == 0) continue;
    std::uint16_t entry = static_cast<std::uint16_t>((sym << 4) | len);
    // The code fills the low len bits of the index: with max_length 3, a 2-bit code of value 1
    // fills entries 1 and 5.
    for (std::size_t fill = codes[sym]; fill < table.entries.size(); fill += std::size_t{1} << len) {
      table.entries[fill] = entry;
    }
  }
  return table;
}

std::vector<std::uint16_t> canonical_codes(std::span<const std::uint8_t> lengths) {
  std::array<std::uint32_t, 17> count{};
  for (std::uint8_t len : lengths) {
    if (len < count.size()) ++count[len];
  }
  // Unused symbols must not take up code space.
  count[0] = 0;
  std::array<std::uint32_t, 17> next{};
  std::uint32_t code = 0;
  for (unsigned bits = 1; bits <= 16; ++bits) {
    // Lengths {2,1,3,3} give first codes 0, 2 and 6, so the two 3-bit symbols get 6 and 7 before
    // reversal.
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint16_t> codes(lengths.size(), 0);
  for (std::size_t sym = 0; sym < lengths.size(); ++sym) {
    unsigned len = lengths[sym];
    if (len == 0 || len > 16) continue;
    codes[sym] = static_cast<std::uint16_t>(reverse_bits(next[len]++, len));
  }
  return codes;
}

}  // namespace tolvane
