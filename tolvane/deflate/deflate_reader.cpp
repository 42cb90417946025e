/*
 * Decodes a raw Deflate stream into token blocks and the plain bytes they stand for.
 * read_deflate_blocks takes the three header bits, then read_block_body either copies a stored
 * block or runs the Huffman token loop, with tables that are fixed or built from a dynamic header.
 * The bit reader, the plain text and the memory account are shared by the blocks of one call,
 * since references may reach back over block borders. A block counts only once it is read whole:
 * bit position and plain size are checkpointed after it, and a failing block is undone back to
 * that point.
 */
#include "tolvane/deflate/deflate_reader.h"

#include "tolvane/deflate/bit_reader.h"
#include "tolvane/deflate/huffman_table.h"

namespace tolvane {

namespace {

using C = ReconstructionErrorCode;

// The default argument is evaluated at the call, so the error carries the caller's location
// instead of this helper's.
TolvaneError short_read(std::source_location where = std::source_location::current()) {
  return new_located_error(C::ShortRead, "failed to fill whole buffer", where);
}

// Checks before it skips, so a failed read leaves the position where it was. n = 0 is allowed and
// yields 0, which the end-of-stream padding needs when the last block already ends on a byte
// border.
TolvaneResult<std::uint32_t> read_bits(BitReader& in, unsigned n) {
  if (!in.has_bits(n)) return tolvane_fail(short_read());
  std::uint32_t v = static_cast<std::uint32_t>(in.peek() & ((std::uint64_t{1} << n) - 1));
  in.skip(n);
  return v;
}

// What the reader holds for the stream, against the gate's allowance: the
// plain text, the current block's tokens and `earlier` (the tokens and
// stored bytes of the complete blocks).
struct HeldMemory {
  // May stay null: `allowed` is then UINT64_MAX and admit() never gets as far as the call.
  AnalysisMemoryGate* gate = nullptr;
  std::uint64_t earlier = 0;
  std::uint64_t allowed = UINT64_MAX;

  // False when the gate abandons the stream.
  bool admit(std::uint64_t held) {
    if (held <= allowed) return true;
    allowed = gate->allow(held);
    // If 100 bytes are held and the gate answers 4096, holdings up to 4096 pass without asking
    // again; an answer of 0, or anything not above 100, ends the stream.
    return allowed > held;
  }
};

TolvaneError out_of_memory(std::source_location where = std::source_location::current()) {
  return new_located_error(C::OutOfMemory, "plain text larger than the memory allowed", where);
}

const HuffmanDecodeTable& fixed_literal_table() {
  // Dereferenced unchecked because the static lengths are a complete code: 24 codes of 7 bits, 152
  // of 8 and 112 of 9 fill the code space exactly.
  static const HuffmanDecodeTable t = *build_huffman_decode_table(fixed_literal_lengths());
  return t;
}
const HuffmanDecodeTable& fixed_distance_table() {
  // It takes all 32 five-bit codes to make this code complete; symbols 30 and 31 therefore decode,
  // and the token loop rejects them.
  static const HuffmanDecodeTable t = *build_huffman_decode_table(fixed_distance_lengths());
  return t;
}

TolvaneResult<unsigned> decode_symbol(BitReader& in, const HuffmanDecodeTable& table) {
  std::uint64_t bits = in.peek();
  // An entry holds the symbol above four bits of code length: 0x1008 is symbol 256 with an 8-bit
  // code.
  std::uint16_t entry = table.entries[bits & ((std::uint64_t{1} << table.max_length) - 1)];
  unsigned len = entry & 15;
  // The length is known only after the lookup, so the check for enough input has to follow it.
  if (!in.has_bits(len)) return tolvane_fail(short_read());
  in.skip(len);
  return static_cast<unsigned>(entry >> 4);
}

TolvaneResult<void> decode_huffman_block_body(const HuffmanDecodeTable& lit, const HuffmanDecodeTable& dist,
                                              std::vector<DeflateToken>& tokens, PlainText& plain, BitReader& in,
                                              std::uint64_t limit, HeldMemory& memory) {
  std::vector<std::uint8_t>& out = plain.data;
  const std::uint64_t lit_mask = (std::uint64_t{1} << lit.max_length) - 1;
  const std::uint64_t dist_mask = (std::uint64_t{1} << dist.max_length) - 1;
  for (;;) {
    // Tested before every token, end-of-block included, and without the prefix. Exactly `limit`
    // bytes pass; one reference can overshoot by up to 258 bytes before the next round stops it.
    if (out.size() - plain.prefix_length > limit) {
      return tolvane_fail(new_located_error(C::PlainTextLimit, "Plain text limit exceeded"));
    }
    // Capacity, not size, because that is what the token vector has really allocated.
    if (!memory.admit(out.size() + tokens.capacity() * sizeof(DeflateToken) + memory.earlier)) [[unlikely]] {
      return tolvane_fail(out_of_memory());
    }
    // One peek holds a whole token: 15 + 5 + 15 + 13 = 48 bits at most.
    std::uint64_t bits = in.peek();
    std::uint16_t entry = lit.entries[bits & lit_mask];
    unsigned used = entry & 15;
    unsigned sym = entry >> 4;
    bits >>= used;
    if (sym < 256) {
      if (!in.has_bits(used)) return tolvane_fail(short_read());
      in.skip(used);
      out.push_back(static_cast<std::uint8_t>(sym));
      tokens.push_back(DeflateToken::make_literal(static_cast<std::uint8_t>(sym)));
      continue;
    }
    if (sym == 256) {
      if (!in.has_bits(used)) return tolvane_fail(short_read());
      in.skip(used);
      return {};
    }
    // The static code assigns codes to 286 and 287, but the length tables end at index 28 (symbol
    // 285), so this must come before the lookup.
    if (sym > 285) {
      // Running out of input takes precedence over a bad code here and below: ShortRead lets the
      // caller keep the complete blocks, InvalidDeflate fails the whole read.
      if (!in.has_bits(used)) return tolvane_fail(short_read());
      return tolvane_fail(invalid_deflate_error("Invalid length code"));
    }
    unsigned code = sym - 257;
    unsigned extra = kLengthExtra[code];
    // Symbol 266 gives index 9, base 13 and one extra bit, so length 13 or 14.
    unsigned length = kLengthBase[code] + static_cast<unsigned>(bits & ((1u << extra) - 1));
    bits >>= extra;
    used += extra;
    // Symbol 284 with extra bits 31 also makes 227 + 31 = 258. A token keeps only the length, so
    // the choice of symbol would be lost on writing back.
    if (length == 258 && sym != 285) {
      if (!in.has_bits(used)) return tolvane_fail(short_read());
      return tolvane_fail(invalid_deflate_error("Non-standard 258 length code"));
    }
    std::uint16_t dentry = dist.entries[bits & dist_mask];
    unsigned dlen = dentry & 15;
    unsigned dsym = dentry >> 4;
    bits >>= dlen;
    used += dlen;
    if (dsym >= 30) {
      if (!in.has_bits(used)) return tolvane_fail(short_read());
      return tolvane_fail(invalid_deflate_error("Invalid distance code"));
    }
    unsigned dextra = kDistExtra[dsym];
    unsigned distance = kDistBase[dsym] + static_cast<unsigned>(bits & ((1u << dextra) - 1));
    used += dextra;
    // One check covers all four parts of the token; nothing has been skipped up to here.
    if (!in.has_bits(used)) return tolvane_fail(short_read());
    in.skip(used);
    // `out` includes the prefix, so a reference may reach into it. A distance equal to the size
    // points at the first byte and is valid.
    if (distance > out.size()) return tolvane_fail(invalid_deflate_error("Invalid distance in reference"));
    std::size_t from = out.size() - distance;
    // Goes byte by byte because source and target may overlap: distance 2 and length 4 after "ab"
    // reads bytes this loop has just written. Indexing survives a reallocation by push_back.
    for (unsigned i = 0; i < length; ++i) out.push_back(out[from + i]);
    tokens.push_back(DeflateToken::make_reference(length, distance));
  }
}

TolvaneResult<void> read_dynamic_header(BitReader& in, DynamicHuffmanHeader& header,
                                        std::vector<std::uint8_t>& lengths) {
  auto hlit = read_bits(in, 5);
  if (!hlit) return tolvane_fail(std::move(hlit.error()));
  auto hdist = read_bits(in, 5);
  if (!hdist) return tolvane_fail(std::move(hdist.error()));
  auto hclen = read_bits(in, 4);
  if (!hclen) return tolvane_fail(std::move(hclen.error()));
  header.num_literals = *hlit + 257;
  header.num_distances = *hdist + 1;
  header.num_code_length_codes = *hclen + 4;
  header.code_length_code_lengths.fill(0);
  for (unsigned i = 0; i < header.num_code_length_codes; ++i) {
    auto v = read_bits(in, 3);
    if (!v) return tolvane_fail(std::move(v.error()));
    header.code_length_code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(*v);
  }
  auto cl_table = build_huffman_decode_table(header.code_length_code_lengths);
  if (!cl_table) return tolvane_fail(std::move(cl_table.error()));
  // Literal and distance lengths form one sequence, and a repeat may run from the first into the
  // second, so they are counted together.
  const unsigned total = header.num_literals + header.num_distances;
  unsigned count = 0;
  header.tree_codes.clear();
  while (count < total) {
    auto sym = decode_symbol(in, *cl_table);
    if (!sym) return tolvane_fail(std::move(sym.error()));
    TreeCode tc;
    if (*sym < 16) {
      tc = {0, static_cast<std::uint8_t>(*sym)};
      count += 1;
    } else if (*sym <= 18) {
      static constexpr unsigned kExtraBits[3] = {2, 3, 7};
      static constexpr unsigned kBase[3] = {3, 3, 11};
      auto extra = read_bits(in, kExtraBits[*sym - 16]);
      if (!extra) return tolvane_fail(std::move(extra.error()));
      // The largest count is 11 + 127 = 138, which still fits TreeCode's 8-bit value.
      unsigned n = kBase[*sym - 16] + *extra;
      tc = {static_cast<std::uint8_t>(*sym), static_cast<std::uint8_t>(n)};
      count += n;
    } else {
      return tolvane_fail(invalid_deflate_error("Invalid code length"));
    }
    header.tree_codes.push_back(tc);
  }
  // A repeat can overrun: at 250 of 258, a run of 11 reaches 261. Past this check `lengths` has
  // exactly `total` entries, on which the caller's split into two spans depends.
  if (count > total) return tolvane_fail(invalid_deflate_error("Code table should be same size as hdist + hlit"));
  lengths = expand_tree_codes(header.tree_codes);
  return {};
}

// Reads one block after its three header bits.
TolvaneResult<void> read_block_body(BitReader& in, DeflateTokenBlock& block, PlainText& plain, std::uint64_t limit,
                                    HeldMemory& memory) {
  if (block.kind == DeflateBlockKind::Stored) {
    // At bit position 3 this gives 5; on a byte border the outer mask turns 8 into 0.
    unsigned pad = static_cast<unsigned>((8 - (in.bit_position() & 7)) & 7);
    if (pad != 0) {
      auto bits = read_bits(in, pad);
      if (!bits) return tolvane_fail(std::move(bits.error()));
      // The block has no field for padding bits, so nonzero ones could not be written back.
      if (*bits != 0) {
        return tolvane_fail(
            new_located_error(C::NonZeroPadding, "nonzero padding found before uncompressed block"));
      }
    }
    auto rest = in.bytes_from_here();
    if (rest.size() < 4) return tolvane_fail(short_read());
    unsigned len = rest[0] | (rest[1] << 8);
    unsigned nlen = rest[2] | (rest[3] << 8);
    if ((len ^ 0xFFFFu) != nlen) return tolvane_fail(invalid_deflate_error("Block length mismatch"));
    if (rest.size() - 4 < len) return tolvane_fail(short_read());
    // `len` counts twice, once for stored_bytes and once for the plain text.
    if (!memory.admit(plain.data.size() + 2 * std::uint64_t{len} + memory.earlier)) return tolvane_fail(out_of_memory());
    block.stored_bytes.assign(rest.begin() + 4, rest.begin() + 4 + len);
    plain.data.insert(plain.data.end(), rest.begin() + 4, rest.begin() + 4 + len);
    in.skip(8 * (4 + len));
    return {};
  }
  TolvaneResult<void> body;
  if (block.kind == DeflateBlockKind::StaticHuffman) {
    body = decode_huffman_block_body(fixed_literal_table(), fixed_distance_table(), block.tokens, plain, in, limit, memory);
  } else {
    std::vector<std::uint8_t> lengths;
    auto header = read_dynamic_header(in, block.header, lengths);
    if (!header) return header;
    std::span<const std::uint8_t> all(lengths);
    auto lit = build_huffman_decode_table(all.first(block.header.num_literals));
    if (!lit) return tolvane_fail(std::move(lit.error()));
    auto dist = build_huffman_decode_table(all.subspan(block.header.num_literals, block.header.num_distances));
    if (!dist) return tolvane_fail(std::move(dist.error()));
    body = decode_huffman_block_body(*lit, *dist, block.tokens, plain, in, limit, memory);
  }
  if (!body) {
    body.error().add_location();
    return body;
  }
  return {};
}

}  // namespace

TolvaneResult<DeflateReadResult> read_deflate_blocks(PlainText& plain, std::span<const std::uint8_t> input,
                                                     std::uint64_t plain_text_limit, bool& end_of_stream,
                                                     AnalysisMemoryGate* gate) {
  BitReader in(input);
  HeldMemory memory;
  if (gate) {
    memory.gate = gate;
    // Starting from zero makes the reader ask as soon as it holds anything.
    memory.allowed = 0;
  }
  DeflateReadResult result;
  std::uint64_t checkpoint_bits = 0;
  // The caller's text may already hold data, which a rollback must keep.
  std::size_t checkpoint_plain = plain.data.size();
  while (!end_of_stream) {
    DeflateTokenBlock block;
    // Wrapped in a lambda so that every early return ends up at the single rollback below.
    auto step = [&]() -> TolvaneResult<void> {
      auto head = read_bits(in, 3);
      if (!head) return tolvane_fail(std::move(head.error()));
      block.last = (*head & 1) != 0;
      unsigned type = *head >> 1;
      if (type == 3) return tolvane_fail(invalid_deflate_error("Invalid block type"));
      block.kind = static_cast<DeflateBlockKind>(type == 0 ? 0 : type == 1 ? 1 : 2);
      auto body = read_block_body(in, block, plain, plain_text_limit, memory);
      if (!body) return body;
      // Only the final block is padded; after any other the next header starts at the very next
      // bit.
      if (block.last) {
        unsigned pad = static_cast<unsigned>((8 - (in.bit_position() & 7)) & 7);
        auto bits = read_bits(in, pad);
        if (!bits) return tolvane_fail(std::move(bits.error()));
        if (*bits != 0) {
          return tolvane_fail(new_located_error(C::NonZeroPadding, "nonzero padding found at end of stream"));
        }
      }
      return {};
    }();
    if (!step) {
      in.set_bit_position(checkpoint_bits);
      plain.data.resize(checkpoint_plain);
      auto code = step.error().code();
      std::uint64_t consumed = (checkpoint_bits + 7) / 8;
      // Other errors fail the call even when complete blocks were read before them.
      if ((code == C::PlainTextLimit || code == C::ShortRead) && consumed != 0) {
        // A checkpoint at bit 74 rounds up to 10 bytes; the tenth also holds bits of the broken
        // block, so 9 are reported.
        if ((checkpoint_bits & 7) != 0) consumed -= 1;
        result.consumed = consumed;
        return result;
      }
      return tolvane_fail(std::move(step.error()));
    }
    if (block.last) end_of_stream = true;
    memory.earlier += block.tokens.capacity() * sizeof(DeflateToken) + block.stored_bytes.capacity();
    result.blocks.push_back(std::move(block));
    checkpoint_bits = in.bit_position();
    checkpoint_plain = plain.data.size();
  }
  result.consumed = (checkpoint_bits + 7) / 8;
  return result;
}

}  // namespace tolvane
