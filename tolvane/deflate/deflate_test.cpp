/*
 * Checks the Deflate reader and writer against each other, against zlib and against streams
 * spelled out by hand. Token lists go through write_blocks to become bytes, and read_all turns
 * bytes back into blocks, plain text and the end flag. The corpus tests demand that reading and
 * rewriting give back the same bytes. The others pin exact output bits, the error for each kind of
 * broken stream, and what is kept when the input is cut or the plain-text limit is reached.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tolvane/deflate/deflate_corpus.h"
#include "tolvane/deflate/deflate_reader.h"
#include "tolvane/deflate/deflate_writer.h"
#include "tolvane/deflate/huffman_table.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using C = ReconstructionErrorCode;

struct ReadOutcome {
  TolvaneResult<DeflateReadResult> result;
  Bytes plain;
  bool end = false;
};

// Starts from a fresh PlainText and returns it even on failure, so tests can check that the bytes
// of a broken block were taken back.
ReadOutcome read_all(const Bytes& input, std::uint64_t limit = kDefaultPlainTextLimit) {
  PlainText plain;
  bool end = false;
  auto r = read_deflate_blocks(plain, input, limit, end);
  return {std::move(r), plain.data, end};
}

Bytes write_blocks(const std::vector<DeflateTokenBlock>& blocks) {
  DeflateWriter w;
  for (const auto& b : blocks) w.write_block(b);
  // Emits whole bytes only. If the list has no final block, up to 7 trailing bits stay in the
  // writer and are missing from the result.
  w.flush_whole_bytes();
  return w.output();
}

DeflateTokenBlock static_block(std::vector<DeflateToken> tokens, bool last) {
  DeflateTokenBlock b;
  b.kind = DeflateBlockKind::StaticHuffman;
  b.last = last;
  b.tokens = std::move(tokens);
  return b;
}

std::vector<DeflateToken> literals(std::string_view s) {
  std::vector<DeflateToken> t;
  for (char c : s) t.push_back(DeflateToken::make_literal(static_cast<std::uint8_t>(c)));
  return t;
}

// Comparing the plain text with both zlib's output and the original input tells a reader error
// from a bad corpus entry. The last check is the strictest: the blocks must carry enough to
// reproduce every bit of the stream.
void expect_identity(const testing::CorpusStream& s) {
  SCOPED_TRACE(s.encoder + " on " + s.input);
  auto out = read_all(s.deflate);
  // An ASSERT, because the lines below dereference the result.
  ASSERT_TRUE(out.result.has_value()) << out.result.error().message();
  EXPECT_TRUE(out.end);
  EXPECT_EQ(out.result->consumed, s.deflate.size());
  EXPECT_EQ(out.plain, testing::zlib_inflate(s.deflate));
  EXPECT_EQ(out.plain, s.plain);
  EXPECT_EQ(write_blocks(out.result->blocks), s.deflate);
}

TEST(DeflateReaderWriter, ZlibCorpusRebuildsByteForByte) {
  auto inputs = testing::corpus_inputs(48 * 1024);
  for (const auto& s : testing::zlib_corpus(inputs)) expect_identity(s);
  // Small windows, memory levels and flushes make other block shapes.
  const auto& text = inputs[0].bytes;
  // A window of 9 bits limits references to 512 bytes, while 15 bits allow 32 KiB, so the same
  // text gives different tokens.
  for (int wbits : {9, 12, 15}) {
    for (int mem : {1, 5, 9}) {
      testing::CorpusStream s{"zlib-w" + std::to_string(wbits) + "-m" + std::to_string(mem), "gpl3", text,
                              testing::zlib_deflate(text, 6, testing::ZlibStrategy::Default, wbits, mem, 5000)};
      expect_identity(s);
    }
  }
  testing::CorpusStream full{"zlib-full-flush", "gpl3", text,
                             testing::zlib_deflate(text, 9, testing::ZlibStrategy::Default, 15, 8, 3000, true)};
  expect_identity(full);
}

TEST(DeflateReaderWriter, ProgramCorpusRebuildsByteForByte) {
  for (const auto& s : testing::program_corpus(testing::corpus_inputs(24 * 1024))) expect_identity(s);
}

// The static code's 9-bit codes (literals 144..255) depend on the count of
// all 8-bit codes, symbol 287 included.
TEST(DeflateWriter, StaticBlockWithHighLiteralsDecodes) {
  std::vector<DeflateToken> tokens;
  Bytes expected;
  // Starts at 140 to cross the border at 144, where the static code changes from 8-bit to 9-bit
  // codes.
  for (unsigned b = 140; b < 256; ++b) {
    tokens.push_back(DeflateToken::make_literal(static_cast<std::uint8_t>(b)));
    expected.push_back(static_cast<std::uint8_t>(b));
  }
  // The loop wrote 256 - 140 = 116 literals, so distance 116 reaches the first of them. Length 258
  // exceeds the distance, so the copy reads its own output.
  tokens.push_back(DeflateToken::make_reference(258, 116));
  // Appending one byte at a time makes the index move along, which models the overlapping copy.
  for (unsigned i = 0; i < 258; ++i) expected.push_back(expected[expected.size() - 116]);
  Bytes stream = write_blocks({static_block(tokens, true)});
  EXPECT_EQ(testing::zlib_inflate(stream), expected);
  auto back = read_all(stream);
  ASSERT_TRUE(back.result.has_value());
  EXPECT_EQ(back.plain, expected);
  EXPECT_EQ(back.result->blocks[0].tokens, tokens);
}

TEST(DeflateWriter, FixedOutputs) {
  DeflateTokenBlock empty_stored;
  empty_stored.last = true;
  // 0x01 is the last bit, type 0 and five padding bits; then come length 0 and its complement
  // 0xFFFF.
  EXPECT_EQ(write_blocks({empty_stored}), (Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF}));
  // The header bits give 3, and end-of-block is seven zero bits: 10 bits, padded to 2 bytes.
  EXPECT_EQ(write_blocks({static_block({}, true)}), (Bytes{0x03, 0x00}));
  // Two non-final empty static blocks then a final one: 3 x 10 bits, no fill
  // between them, the final one padded: 30 bits -> 4 bytes.
  Bytes three = write_blocks({static_block({}, false), static_block({}, false), static_block({}, true)});
  // The headers start at bits 0, 10 and 20: 2 gives 0x02, 2 << 10 sets bit 3 of the second byte,
  // and 3 << 20 sets bits 4 and 5 of the third.
  EXPECT_EQ(three, (Bytes{0x02, 0x08, 0x30, 0x00}));
  EXPECT_EQ(testing::zlib_inflate(three), Bytes{});

  DeflateWriter w;
  w.put_bits(0x1ABC, 13);
  w.flush_whole_bytes();
  EXPECT_EQ(w.output(), Bytes{0xBC});
  // Of 13 bits the low 8 go out as 0xBC and 5 wait for more.
  EXPECT_EQ(w.pending_bits(), 5u);

  std::vector<TreeCode> codes = {{0, 5}, {17, 3}, {16, 3}};
  // The 16 after the zeros repeats the 5, not the zero just written.
  EXPECT_EQ(expand_tree_codes(codes), (Bytes{5, 0, 0, 0, 5, 5, 5}));
  std::vector<TreeCode> after_zeros = {{0, 8}, {17, 3}, {16, 3}};
  EXPECT_EQ(expand_tree_codes(after_zeros), (Bytes{8, 0, 0, 0, 8, 8, 8}));
  std::vector<TreeCode> leading = {{16, 3}, {0, 2}};
  EXPECT_EQ(expand_tree_codes(leading), (Bytes{0, 0, 0, 2}));
}

// A dynamic block whose tree codes are all plain lengths; the code-length
// code gives every used symbol the lengths listed in cl (by symbol).
DeflateTokenBlock dynamic_block(const Bytes& lit, const Bytes& dist, std::array<std::uint8_t, 19> cl,
                                std::vector<DeflateToken> tokens, bool last) {
  DeflateTokenBlock b;
  b.kind = DeflateBlockKind::DynamicHuffman;
  b.last = last;
  b.tokens = std::move(tokens);
  b.header.num_literals = static_cast<std::uint32_t>(lit.size());
  b.header.num_distances = static_cast<std::uint32_t>(dist.size());
  b.header.code_length_code_lengths = cl;
  // The format sends at least four code-length lengths. Beyond that, the count must reach the last
  // used symbol in transmission order: a length for symbol 1, at index 17, makes it 18.
  unsigned ncl = 4;
  for (unsigned i = 0; i < 19; ++i) {
    if (cl[kCodeLengthOrder[i]] != 0) ncl = std::max(ncl, i + 1);
  }
  b.header.num_code_length_codes = ncl;
  for (auto l : lit) b.header.tree_codes.push_back({0, l});
  for (auto l : dist) b.header.tree_codes.push_back({0, l});
  return b;
}

// A complete code, so tests that use it fail on the distance code and not here: 254 codes of 8
// bits and 4 of 9 give 254/256 + 4/512 = 1. End-of-block (256) and the first length symbol (257)
// are among the 9-bit ones.
Bytes literal_lengths_258() {
  Bytes lit(258, 8);
  for (unsigned s = 254; s < 258; ++s) lit[s] = 9;
  return lit;
}

TEST(DeflateWriter, DynamicHeaderFields) {
  // Code-length code with only 16, 17, 18, 0 used: just four 3-bit lengths.
  DeflateTokenBlock b;
  b.kind = DeflateBlockKind::DynamicHuffman;
  b.last = true;
  b.header.num_literals = 257;
  b.header.num_distances = 1;
  b.header.num_code_length_codes = 4;
  b.header.code_length_code_lengths[16] = 2;
  b.header.code_length_code_lengths[17] = 2;
  b.header.code_length_code_lengths[18] = 2;
  b.header.code_length_code_lengths[0] = 2;
  // Two zero runs, 138 + 120 = 258, cover the 257 literal lengths and the one distance length
  // exactly.
  b.header.tree_codes = {{18, 138}, {18, 120}};
  // No code for end-of-block: the writer gives up after the header.
  DeflateWriter w;
  EXPECT_THROW(w.write_block(b), InternalFailure);
  w.flush_whole_bytes();
  // 3 + 5 + 5 + 4 header bits, 4 x 3 length bits, then two 18s with 7 extra bits each.
  auto& out = w.output();
  ASSERT_GE(out.size(), 4u);
  std::uint64_t bits = 0;
  // On a little-endian machine bit n of the stream becomes bit n of `bits`, so the shifts below
  // are stream positions.
  std::memcpy(&bits, out.data(), std::min<std::size_t>(8, out.size()));
  EXPECT_EQ(bits & 7, 5u);              // last, type 2
  EXPECT_EQ((bits >> 13) & 15, 0u);     // HCLEN = 0
  // Four 3-bit fields, each holding 2, are the octal digits 2222.
  EXPECT_EQ((bits >> 17) & 0xFFF, 02222u);
  // 18 is the last of four 2-bit codes (11); its 7 extra bits for count 138
  // are 127.
  EXPECT_EQ((bits >> 29) & 3, 3u);
  EXPECT_EQ((bits >> 31) & 127, 127u);
}

TEST(DeflateReader, ErrorsAndPartialResults) {
  Bytes ok_block = write_blocks({static_block(literals("abcdefgh"), false), static_block(literals("ij"), true)});
  struct Case {
    const char* name;
    Bytes input;
    C code;
    const char* message;
  };
  // Length 5 needs the complement 0xFFFA, stored as FA FF; the second byte is FE instead.
  Bytes stored_mismatch = {0x01, 0x05, 0x00, 0xFA, 0xFE, 'a', 'b', 'c', 'd', 'e'};
  // The three low bits are the last flag and type 3, which the format reserves.
  Bytes btype3 = {0x07};
  Bytes bad_pad_stored = {0x08, 0x00, 0x00, 0xFF, 0xFF};  // bit 3 set before the stored block
  Bytes final_pad = write_blocks({static_block(literals("x"), true)});
  // 'x' takes 3 + 8 + 7 = 18 bits, so the top bit of the third byte is padding.
  final_pad.back() |= 0x80;
  // Only two bytes exist when the reference asks for distance 3.
  Bytes far_ref = write_blocks({static_block({DeflateToken::make_literal('a'), DeflateToken::make_literal('b'),
                                              DeflateToken::make_reference(3, 3)},
                                             true)});
  std::array<std::uint8_t, 19> cl{};
  // Lengths 1, 2 and 2 form a complete code for the three values the header sends: 8, 9 and the
  // distance length 1.
  cl[8] = 1;
  cl[9] = 2;
  cl[1] = 2;
  // A lone 1-bit distance code fills only half of the code space, so the table is refused before
  // any token is read.
  Bytes bad_dist_single = write_blocks({dynamic_block(literal_lengths_258(), {1}, cl, {}, true)});
  std::array<std::uint8_t, 19> cl0{};
  cl0[8] = 1;
  cl0[9] = 2;
  cl0[0] = 2;
  Bytes bad_dist_zero = write_blocks({dynamic_block(literal_lengths_258(), {0}, cl0, {}, true)});

  // Length 258 sent as symbol 284 with all five extra bits set.
  Bytes non_standard_258;
  {
    // Assembled bit by bit because the writer works from tokens, and length 258 maps to symbol 285
    // there.
    auto codes = canonical_codes(fixed_literal_lengths());
    auto dcodes = canonical_codes(fixed_distance_lengths());
    DeflateWriter w;
    w.put_bits(1, 1);
    w.put_bits(1, 2);
    w.put_bits(codes['a'], 8);
    w.put_bits(codes[284], 8);
    w.put_bits(31, 5);
    w.put_bits(dcodes[0], 5);
    w.put_bits(codes[256], 7);
    w.pad_to_byte();
    non_standard_258 = w.output();
  }
  Bytes length_code_286;
  {
    auto codes = canonical_codes(fixed_literal_lengths());
    DeflateWriter w;
    w.put_bits(1, 1);
    w.put_bits(1, 2);
    // 286 has a code in the static table but no entry among the length bases. The zeros after it
    // supply enough input that the code itself is the error.
    w.put_bits(codes[286], 8);
    w.put_bits(0, 16);
    w.pad_to_byte();
    length_code_286 = w.output();
  }
  std::vector<Case> cases = {
      {"empty input", {}, C::ShortRead, "failed to fill whole buffer"},
      {"BTYPE 3", btype3, C::InvalidDeflate, "Invalid block type"},
      {"NLEN mismatch", stored_mismatch, C::InvalidDeflate, "Block length mismatch"},
      {"padding before stored", bad_pad_stored, C::NonZeroPadding, "nonzero padding found before uncompressed block"},
      {"padding at end", final_pad, C::NonZeroPadding, "nonzero padding found at end of stream"},
      {"distance beyond data", far_ref, C::InvalidDeflate, "Invalid distance in reference"},
      {"single length-1 distance code", bad_dist_single, C::InvalidDeflate, "Invalid Huffman code lengths"},
      {"all-zero distance code", bad_dist_zero, C::InvalidDeflate, "Invalid Huffman code lengths"},
      {"258 as symbol 284", non_standard_258, C::InvalidDeflate, "Non-standard 258 length code"},
      {"length symbol 286", length_code_286, C::InvalidDeflate, "Invalid length code"},
      {"cut inside first block", Bytes(ok_block.begin(), ok_block.begin() + 3), C::ShortRead,
       "failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = read_all(c.input);
    ASSERT_FALSE(out.result.has_value());
    EXPECT_EQ(out.result.error().code(), c.code);
    const std::string& m = out.result.error().message();
    // The suffix shows that a source location was attached, with a path that starts at the project
    // root.
    EXPECT_TRUE(m.starts_with(std::string(c.message) + "\n at tolvane/deflate/")) << m;
    // Several cases decode literals before they fail, such as 'x' or "ab", so this also tests the
    // rollback.
    EXPECT_TRUE(out.plain.empty());
  }
}

TEST(DeflateReader, ValidEdgeStreams) {
  // A reference reaching exactly to the first byte is valid.
  Bytes exact = write_blocks({static_block({DeflateToken::make_literal('a'), DeflateToken::make_literal('b'),
                                            DeflateToken::make_reference(4, 2)},
                                           true)});
  auto r = read_all(exact);
  ASSERT_TRUE(r.result.has_value());
  EXPECT_EQ(r.plain, (Bytes{'a', 'b', 'a', 'b', 'a', 'b'}));

  // An empty stored block, then trailing garbage that is not consumed.
  DeflateTokenBlock stored;
  stored.last = true;
  Bytes s = write_blocks({stored});
  Bytes garbage = s;
  garbage.insert(garbage.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  auto g = read_all(garbage);
  ASSERT_TRUE(g.result.has_value());
  // Reading stops at the last bit, leaving the four extra bytes uncounted.
  EXPECT_EQ(g.result->consumed, s.size());
  ASSERT_EQ(g.result->blocks.size(), 1u);
  EXPECT_EQ(g.result->blocks[0].kind, DeflateBlockKind::Stored);
  EXPECT_TRUE(g.result->blocks[0].stored_bytes.empty());
}

TEST(DeflateReader, TruncatedAndOversizedGivePrefixOfCompleteBlocks) {
  // Block 1 (10 bits + 8 literals) ends inside a byte that block 2 shares.
  Bytes two = write_blocks({static_block(literals("abcdefgh"), false), static_block(literals("ijklmnop"), true)});
  // Both blocks have 74 bits, 148 in all or 19 bytes. The 17 kept leave 62 bits of block 2: its
  // header and seven literals decode, then the eighth runs short and all seven are undone.
  Bytes cut(two.begin(), two.end() - 2);
  auto r = read_all(cut);
  ASSERT_TRUE(r.result.has_value()) << r.result.error().message();
  ASSERT_EQ(r.result->blocks.size(), 1u);
  EXPECT_FALSE(r.end);
  EXPECT_EQ(r.plain, (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
  // 3 + 8*8 + 7 = 74 bits: 10 bytes touched, the 10th shared with block 2.
  EXPECT_EQ(r.result->consumed, 9u);

  // Over the plain-text limit: the complete blocks before it.
  auto limited = read_all(two, 8);
  ASSERT_TRUE(limited.result.has_value());
  EXPECT_EQ(limited.result->blocks.size(), 1u);
  EXPECT_EQ(limited.result->consumed, 9u);
  // With limit 7 the first block already exceeds it, and without a complete block the error itself
  // is returned.
  auto first_over = read_all(two, 7);
  ASSERT_FALSE(first_over.result.has_value());
  EXPECT_EQ(first_over.result.error().code(), C::PlainTextLimit);
  EXPECT_TRUE(first_over.result.error().message().starts_with("Plain text limit exceeded\n at "));

  // A zlib stream cut anywhere never fails with anything but ShortRead, and
  // what it yields is a prefix of the plain text.
  auto text = testing::corpus_inputs(20000)[0].bytes;
  auto full = testing::zlib_deflate(text, 6, testing::ZlibStrategy::Default, 15, 8, 4000);
  // Starts with empty input, which has to fail; cuts inside the first block do the same.
  for (std::size_t n = 0; n < full.size(); n += 97) {
    auto part = read_all(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    if (!part.result) {
      EXPECT_EQ(part.result.error().code(), C::ShortRead);
      continue;
    }
    EXPECT_LE(part.result->consumed, n);
    EXPECT_TRUE(std::equal(part.plain.begin(), part.plain.end(), text.begin()));
    Bytes rebuilt = write_blocks(part.result->blocks);
    // Bits of the last complete block that spill into a shared byte are in neither count, so the
    // comparison covers whole bytes only.
    rebuilt.resize(part.result->consumed);
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), full.begin()));
  }
}

}  // namespace
}  // namespace tolvane
