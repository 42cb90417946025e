/*
 * Pins the record's bytes as well as its round trip. A hand-written example and a table of small
 * columns fix the encoder's exact output, including where the length of the corrections switches
 * form. Further tests send many parameter combinations through both directions, and damage the
 * example at known offsets to check what the decoder refuses and what it tolerates. Those offsets
 * hold only while the example keeps its layout.
 */
#include <gtest/gtest.h>

#include "tolvane/reconstruction_record_format.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Must describe the same record as kExample; the damage tests depend on its field offsets, and the
// length test on its size.
CompressorParameters example_parameters() {
  CompressorParameters p;
  p.window_bits = 15;
  p.match_strategy = MatchStrategy::Normal;
  p.nice_length = 128;
  p.add_policy = {AddPolicyKind::InsertAll, 0};
  p.block_token_limit = 16383;
  p.zlib_compatible = true;
  p.max_distance_len3 = 4000;
  p.lazy_match = LazyMatch{8, 16};
  p.max_chain = 100;
  p.min_length = 3;
  p.hash_algorithm = {HashAlgorithmTag::ShiftXor, 32767, 5};
  p.static_usage = StaticUsage::NoStatic;
  return p;
}

// Reads in field order: two bools, then 04 0F is window_bits, a header for one-byte width and the
// value 15. FF 3F is 16383 without a header, as a single 16-bit value has none, and 02 A0 0F is
// 4000 in two bytes. The last five bytes are the corrections: length 3, raw header 0, then the
// three values.
const Bytes kExample = {0x00, 0x00, 0x04, 0x0F, 0x00, 0x04, 0x80, 0x00, 0xFF, 0x3F, 0x01, 0x02,
                        0xA0, 0x0F, 0x01, 0x08, 0x00, 0x10, 0x00, 0x04, 0x64, 0x04, 0x03, 0x01,
                        0xFF, 0x7F, 0x04, 0x05, 0x00, 0x03, 0x00, 0x12, 0xAB, 0x07};

TEST(ReconstructionRecord, ThirtyFourByteExample) {
  Bytes corrections = {0x12, 0xAB, 0x07};
  EXPECT_EQ(encode_reconstruction_record(example_parameters(), corrections), kExample);
  auto back = decode_reconstruction_record(kExample);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->parameters, example_parameters());
  EXPECT_EQ(back->corrections, corrections);
}

Bytes byte_column(const Bytes& v) {
  Bytes out;
  pack_byte_column(out, v);
  return out;
}
// The span covers the by-value parameter, which lives until the call returns.
Bytes u32_column(std::uint64_t v) {
  Bytes out;
  pack_integer_column(out, std::span(&v, 1), 4);
  return out;
}

TEST(ReconstructionRecord, ColumnForms) {
  struct Case {
    const char* name;
    Bytes got, expected;
  };
  // Up to two bytes go without a header. In the offset case the range 0xD7 - 0xC8 = 15 fits
  // nibbles while the maximum does not, so header 1 and base 0xC8 come first. The digit sums spell
  // out the weights, 1, 3, 9, 27, 81 for base 3 and 1, 6, 36 for base 6. The u32 cases sit on both
  // sides of each width change.
  const Case cases[] = {
      {"0 bytes", byte_column({}), {}},
      {"1 byte", byte_column({0x33}), {0x33}},
      {"2 bytes", byte_column({0x33, 0x44}), {0x33, 0x44}},
      {"3 bytes", byte_column({0x33, 0x44, 0x55}), {0x00, 0x33, 0x44, 0x55}},
      {"zeros", byte_column(Bytes(17, 0)), {0x0A, 0, 0, 0}},
      {"nibbles", byte_column({0x00, 0x0F, 0x00, 0x0F, 0x00, 0x0F}), {0x02, 0xF0, 0xF0, 0xF0}},
      {"offset", byte_column({0xC8, 0xD7, 0xC8, 0xD7, 0xC8, 0xD7}), {0x01, 0xC8, 0xF0, 0xF0, 0xF0}},
      {"base 3", byte_column({2, 1, 0, 2, 2, 1}), {0x08, 2 + 3 + 0 + 54 + 162, 1}},
      {"base 6", byte_column({5, 4, 3}), {0x04, 5 + 24 + 108}},
      {"u32 255", u32_column(255), {0x04, 0xFF}},
      {"u32 256", u32_column(256), {0x02, 0x00, 0x01}},
      {"u32 65535", u32_column(65535), {0x02, 0xFF, 0xFF}},
      {"u32 65536", u32_column(65536), {0x00, 0x00, 0x00, 0x01, 0x00}},
      {"u32 max", u32_column(0xFFFFFFFF), {0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(ReconstructionRecord, CorrectionLengthForms) {
  struct Case {
    std::size_t length;
    Bytes length_bytes;
  };
  // The last byte of each entry is the header of the corrections column, not part of the length.
  // 254 still fits the length byte; 255 is the escape itself, so it becomes FF, then 06 FF as a
  // 64-bit column narrowed to one byte; 256 needs two bytes and header 04.
  const Case cases[] = {{254, {0xFE, 0x00}}, {255, {0xFF, 0x06, 0xFF, 0x00}}, {256, {0xFF, 0x04, 0x00, 0x01, 0x00}}};
  CompressorParameters p = example_parameters();
  // The five bytes cut off are the length, the column header and three values.
  std::size_t fixed = kExample.size() - 5;  // everything before the corrections
  for (const auto& c : cases) {
    Bytes corrections(c.length);
    // The step 37 is odd, so the values spread over nearly the whole byte range. Neither packing
    // nor a base helps, and the column stays raw with one byte per value.
    for (std::size_t i = 0; i < c.length; ++i) corrections[i] = static_cast<std::uint8_t>(i * 37 + 16);
    Bytes r = encode_reconstruction_record(p, corrections);
    ASSERT_EQ(r.size(), fixed + c.length_bytes.size() + c.length);
    EXPECT_EQ(Bytes(r.begin() + static_cast<std::ptrdiff_t>(fixed),
                    r.begin() + static_cast<std::ptrdiff_t>(fixed + c.length_bytes.size())),
              c.length_bytes);
    auto back = decode_reconstruction_record(r);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->corrections, corrections);
  }
}

TEST(ReconstructionRecord, RoundTripOfVariants) {
  std::vector<CompressorParameters> variants;
  for (unsigned policy = 0; policy < 5; ++policy) {
    for (unsigned hash = 0; hash < 8; ++hash) {
      CompressorParameters p = example_parameters();
      p.add_policy = {static_cast<AddPolicyKind>(policy), static_cast<std::uint16_t>(policy * 100)};
      // The limit is not stored for these policies and decodes as 0, so a leftover value would
      // make the comparison fail.
      if (policy != 1 && policy != 2) p.add_policy.limit = 0;
      p.hash_algorithm = {static_cast<HashAlgorithmTag>(hash), 0, 0};
      // Only this tag stores mask and shift. 70000 exceeds 16 bits, so the shift takes the full
      // four-byte form.
      if (hash == 1) p.hash_algorithm = {HashAlgorithmTag::ShiftXor, 2047, 70000};
      p.lazy_match = hash % 2 ? std::nullopt : std::optional<LazyMatch>(LazyMatch{300, 258});
      p.min_length = 0xFFFFFFFF;
      p.static_usage = static_cast<StaticUsage>(hash % 4);
      p.match_strategy = static_cast<MatchStrategy>(policy % 4);
      variants.push_back(p);
    }
  }
  for (const auto& p : variants) {
    Bytes r = encode_reconstruction_record(p, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    auto back = decode_reconstruction_record(r);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->parameters, p);
  }
}

TEST(ReconstructionRecord, DamagedRecordsAreRejected) {
  auto rejected = [](const Bytes& b) {
    auto r = decode_reconstruction_record(b);
    return !r.has_value() && r.error().code() == ReconstructionErrorCode::InvalidCompressedWrapper;
  };
  EXPECT_TRUE(rejected({}));
  Bytes longer = kExample;
  longer.push_back(0);
  EXPECT_TRUE(rejected(longer));
  EXPECT_TRUE(rejected(Bytes(kExample.begin(), kExample.end() - 1)));
  // Cuts the example at each possible length, including zero, so each field gets to be the one
  // that runs out of input.
  for (std::size_t n = 0; n < kExample.size(); ++n) {
    EXPECT_TRUE(rejected(Bytes(kExample.begin(), kExample.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
  }
  // add_policy at offset 7: read modulo 6, 5 rejected; 6 reads as 0.
  Bytes policy = kExample;
  policy[7] = 5;
  EXPECT_TRUE(rejected(policy));
  policy[7] = 6;
  EXPECT_FALSE(rejected(policy));
  // 11 % 6 is 5 again, so the check has to come after the modulo.
  policy[7] = 11;
  EXPECT_TRUE(rejected(policy));
  // hash_algorithm at offset 23: modulo 16, 8..15 rejected; 0x11 reads as 1.
  Bytes hash = kExample;
  hash[23] = 0x08;
  EXPECT_TRUE(rejected(hash));
  // The low four bits still say 1, so mask and shift are read as before and the later fields stay
  // aligned.
  hash[23] = 0x11;
  EXPECT_FALSE(rejected(hash));
  // Bool and 4-variant tags ignore high bits.
  Bytes high = kExample;
  high[0] = 0xFE;
  high[4] = 0xFC;
  auto r = decode_reconstruction_record(high);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->parameters.matches_to_start);
  EXPECT_EQ(r->parameters.match_strategy, MatchStrategy::Normal);
  // u32 header kind 3 is outside the column's range.
  Bytes bad_header = kExample;
  bad_header[2] = 0x06;
  EXPECT_TRUE(rejected(bad_header));
  // A huge escaped corrections length is rejected before any allocation.
  Bytes huge(kExample.begin(), kExample.end() - 5);
  // The escape is followed by header 0 and eight raw bytes holding 2^63 - 1, far above
  // kMaxCorrectionsLength.
  huge.insert(huge.end(), {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x0A});
  EXPECT_TRUE(rejected(huge));
}

}  // namespace
}  // namespace tolvane
