/*
 * Turns parsed blocks into packed bits through one 64-bit buffer, which put_bits fills and drains
 * into out_. write_block sends the block header, then either raw bytes or tokens, which
 * write_tokens encodes through a CodeTable for literals and lengths and another for distances.
 * Bits left at the end of a non-final block stay in the buffer, so the next block continues
 * mid-byte and blocks must be written in stream order. Range checks run between writes, so part of
 * a block may already be out when one fails.
 */
#include "tolvane/deflate/deflate_writer.h"

#include "tolvane/deflate/huffman_table.h"
#include "tolvane/tolvane_error.h"

namespace tolvane {

namespace {

// Codes and lengths of one block's alphabet. Canonical codes are computed over
// the whole length list (288/32 for the static code, the header's counts for
// a dynamic block) and the table keeps it whole: cutting the static list to
// 287 entries first would drop symbol 287 from the count of 8-bit codes and
// shift every 9-bit code, i.e. every literal 144..255.
struct CodeTable {
  std::vector<std::uint16_t> codes;
  std::vector<std::uint8_t> lengths;

  explicit CodeTable(std::span<const std::uint8_t> l) : codes(canonical_codes(l)), lengths(l.begin(), l.end()) {}

  void put(DeflateWriter& w, unsigned symbol) const {
    // A length of 0 would make put_bits add nothing, and the symbol would vanish from the stream
    // without an error.
    if (symbol >= lengths.size() || lengths[symbol] == 0) internal_failure("symbol without a code in block");
    w.put_bits(codes[symbol], lengths[symbol]);
  }
};

void write_tokens(DeflateWriter& w, const std::vector<DeflateToken>& tokens, const CodeTable& lit,
                  const CodeTable& dist) {
  for (const DeflateToken& t : tokens) {
    if (!t.is_reference) {
      lit.put(w, t.literal);
      continue;
    }
    unsigned length = t.reference.length();
    unsigned d = t.reference.dist;
    // Checked before distance_code_of, so the lookup and the subtraction of the base see only 1 to
    // 32768.
    if (d == 0 || d > 32768) internal_failure("distance out of range in block");
    // Length 14 has lc 9, whose base is 13: symbol 266 goes out, then the value 1 in one extra
    // bit.
    unsigned lc = length_code_of(length);
    lit.put(w, 257 + lc);
    if (kLengthExtra[lc] != 0) w.put_bits(length - kLengthBase[lc], kLengthExtra[lc]);
    unsigned dc = distance_code_of(d);
    dist.put(w, dc);
    if (kDistExtra[dc] != 0) w.put_bits(d - kDistBase[dc], kDistExtra[dc]);
  }
  // Symbol 256 ends the block. It is sent even for an empty token list, so the literal code must
  // give it a length.
  lit.put(w, 256);
}

}  // namespace

void DeflateWriter::flush_whole_bytes() {
  while (count_ >= 8) {
    // The oldest bits sit lowest, so the low byte leaves first; up to 7 bits remain after the
    // loop.
    out_.push_back(static_cast<std::uint8_t>(buffer_));
    buffer_ >>= 8;
    count_ -= 8;
  }
}

void DeflateWriter::pad_to_byte() {
  // With 13 bits pending, 13 & 7 is 5 and pad is 3. The outer & 7 turns the 8 of an aligned buffer
  // into 0.
  unsigned pad = (8 - (count_ & 7)) & 7;
  if (pad != 0) put_bits(0, pad);
  flush_whole_bytes();
}

void DeflateWriter::write_raw_bytes(std::span<const std::uint8_t> bytes) {
  // Raw bytes bypass the bit buffer, so pending bits would land after them instead of before.
  TOLVANE_CHECK(count_ == 0);
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void DeflateWriter::write_block(const DeflateTokenBlock& block) {
  put_bits(block.last ? 1 : 0, 1);
  switch (block.kind) {
    case DeflateBlockKind::Stored: {
      put_bits(0, 2);
      pad_to_byte();
      if (block.stored_bytes.size() > 65535) internal_failure("stored block longer than 65535 bytes");
      std::uint16_t n = static_cast<std::uint16_t>(block.stored_bytes.size());
      // Length and complement go out low byte first: 5 bytes give 05 00 FA FF.
      std::uint16_t nn = static_cast<std::uint16_t>(~n);
      const std::uint8_t head[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(nn), static_cast<std::uint8_t>(nn >> 8)};
      write_raw_bytes(head);
      write_raw_bytes(block.stored_bytes);
      return;
    }
    case DeflateBlockKind::StaticHuffman: {
      put_bits(1, 2);
      // Built on first use and shared by later static blocks.
      static const CodeTable lit(fixed_literal_lengths());
      static const CodeTable dist(fixed_distance_lengths());
      write_tokens(*this, block.tokens, lit, dist);
      break;
    }
    case DeflateBlockKind::DynamicHuffman: {
      const DynamicHuffmanHeader& h = block.header;
      // The counts are sent less 257, 1 and 4, so a smaller count would wrap in the subtraction;
      // 288 gives 31, the most that five bits hold.
      if (h.num_literals < 257 || h.num_literals > 288 || h.num_distances < 1 || h.num_distances > 32 ||
          h.num_code_length_codes < 4 || h.num_code_length_codes > 19) {
        internal_failure("dynamic header counts out of range");
      }
      put_bits(2, 2);
      put_bits(h.num_literals - 257, 5);
      put_bits(h.num_distances - 1, 5);
      put_bits(h.num_code_length_codes - 4, 4);
      for (unsigned i = 0; i < h.num_code_length_codes; ++i) {
        unsigned len = h.code_length_code_lengths[kCodeLengthOrder[i]];
        if (len > 7) internal_failure("code-length code length above 7");
        put_bits(len, 3);
      }
      CodeTable cl(h.code_length_code_lengths);
      for (const TreeCode& tc : h.tree_codes) {
        switch (tc.kind) {
          case 0:
            if (tc.value > 15) internal_failure("code length above 15");
            cl.put(*this, tc.value);
            break;
          // Repeats are sent less their minimum: a count of 5 becomes the value 2 in two bits.
          case 16:
            if (tc.value < 3 || tc.value > 6) internal_failure("repeat count out of range");
            cl.put(*this, 16);
            put_bits(tc.value - 3u, 2);
            break;
          case 17:
            if (tc.value < 3 || tc.value > 10) internal_failure("repeat count out of range");
            cl.put(*this, 17);
            put_bits(tc.value - 3u, 3);
            break;
          case 18:
            if (tc.value < 11 || tc.value > 138) internal_failure("repeat count out of range");
            cl.put(*this, 18);
            put_bits(tc.value - 11u, 7);
            break;
          default: internal_failure("tree code symbol above 18");
        }
      }
      // A repeat may run from the literal lengths into the distance lengths, so both are expanded
      // as one list and split afterwards.
      std::vector<std::uint8_t> lengths = expand_tree_codes(h.tree_codes);
      if (lengths.size() != h.num_literals + h.num_distances) internal_failure("tree codes do not match header");
      std::span<const std::uint8_t> all(lengths);
      CodeTable lit(all.first(h.num_literals));
      CodeTable dist(all.subspan(h.num_literals, h.num_distances));
      write_tokens(*this, block.tokens, lit, dist);
      break;
    }
  }
  if (block.last) pad_to_byte();
}

}  // namespace tolvane
