#pragma once
// The engine's model of a Deflate stream as coded (RFC 1951), block by block,
// and the fixed tables of the format that reader, writer and predictors share.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tolvane {

// A back-reference: len is the match length minus 3 (0..255), dist 1..32768.
struct DeflateTokenReference {
  std::uint8_t len = 0;
  std::uint16_t dist = 0;

  unsigned length() const { return static_cast<unsigned>(len) + 3; }
  bool operator==(const DeflateTokenReference&) const = default;
  // "DeflateTokenReference { len: 10, dist: 3 }" with the true length.
  std::string debug_text() const;
};

// A literal byte or a reference, in stream order; end-of-block is no token.
struct DeflateToken {
  bool is_reference = false;
  std::uint8_t literal = 0;
  DeflateTokenReference reference;

  static DeflateToken make_literal(std::uint8_t b) { return {false, b, {}}; }
  static DeflateToken make_reference(unsigned length, unsigned dist) {
    return {true, 0, {static_cast<std::uint8_t>(length - 3), static_cast<std::uint16_t>(dist)}};
  }
  bool operator==(const DeflateToken&) const = default;
};

enum class DeflateBlockKind : std::uint8_t { Stored = 0, StaticHuffman = 1, DynamicHuffman = 2 };

// One symbol of the code-length alphabet: kind 0 is a plain length (value
// 0..15), 16/17/18 a repeat with its count as value.
struct TreeCode {
  std::uint8_t kind = 0;
  std::uint8_t value = 0;
  bool operator==(const TreeCode&) const = default;
};

struct DynamicHuffmanHeader {
  std::uint32_t num_literals = 257;           // HLIT + 257
  std::uint32_t num_distances = 1;            // HDIST + 1
  std::uint32_t num_code_length_codes = 4;    // HCLEN + 4
  std::array<std::uint8_t, 19> code_length_code_lengths{};  // by symbol
  std::vector<TreeCode> tree_codes;
  bool operator==(const DynamicHuffmanHeader&) const = default;
};

struct DeflateTokenBlock {
  DeflateBlockKind kind = DeflateBlockKind::Stored;
  bool last = false;
  std::vector<std::uint8_t> stored_bytes;  // Stored only
  std::vector<DeflateToken> tokens;        // Huffman kinds only
  DynamicHuffmanHeader header;             // DynamicHuffman only
  bool operator==(const DeflateTokenBlock&) const = default;
};

// Transmission order of the code-length code lengths.
inline constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                  11, 4,  12, 3, 13, 2, 14, 1, 15};

inline constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                              15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                              67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, 30> kDistBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> kDistExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Length code index 0..28 of a match length 3..258 (258 gives 28).
unsigned length_code_of(unsigned length);
// Distance code 0..29 of a distance 1..32768.
unsigned distance_code_of(unsigned dist);

// The static code's 288 literal/length lengths and 32 distance lengths.
const std::array<std::uint8_t, 288>& fixed_literal_lengths();
const std::array<std::uint8_t, 32>& fixed_distance_lengths();

// Expands TreeCodes into code lengths: 17/18 write zeros and leave the
// previous length alone; 16 repeats the last plain length (0 before any).
std::vector<std::uint8_t> expand_tree_codes(const std::vector<TreeCode>& codes);

}  // namespace tolvane
