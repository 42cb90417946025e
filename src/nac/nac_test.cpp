/*
 * Exercises the audio block codec and the PCM conversion from both directions. Hand-packed blocks
 * pin the bit layout and the exact error texts of the decoder, and fixed byte vectors pin what the
 * encoder writes. Further tests look at the encoder's choices through the block's leading bits or
 * through the Rice plan. The last test sends generated signals through encoder and decoder and
 * demands identical samples, which ties the two halves together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bits/nac_bit_reader.h"
#include "bits/nac_bit_writer.h"
#include "nac/nac_reader.h"
#include "nac/nac_writer.h"
#include "nac/pcm_samples.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int64_t>;

struct Field { std::uint64_t value; unsigned bits; };
// Builds a block from (value, width) pairs, most significant bit first, and pads the last byte.
// Listing fields this way allows blocks that the encoder would not produce, such as those with
// illegal orders.
Bytes pack(std::initializer_list<Field> fields) {
  NacBitWriter w;
  for (const auto& f : fields) w.write_bits(f.value, f.bits);
  w.pad_to_byte();
  return w.take_bytes();
}
// Gives the two's complement pattern of a negative value; the writer keeps the low bits that fit
// the field's width.
std::uint64_t neg(std::int64_t v) { return static_cast<std::uint64_t>(v); }

TEST(NacDecode, KnownBlocks) {
  struct Case {
    const char* what;
    Bytes block;
    unsigned channels, bits;
    std::uint32_t n;
    NacChannels expected;
  };
  // The raw bytes can be checked by hand: for the constant case, two kind bits 00 and then 5 in 16
  // bits give 00000000 00000001 01, which pads to 00 01 40. In the verbatim case seven header bits
  // come first, so each 16-bit 5 lands one bit to the left and shows up as 0A.
  const Case cases[] = {
      {"constant", {0x00, 0x01, 0x40}, 1, 16, 4, {{5, 5, 5, 5}}},
      {"verbatim", {0x40, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A}, 1, 16, 4, {{5, 5, 5, 5}}},
      {"independent stereo", {0x10, 0x00, 0x00, 0x80, 0x01, 0x20, 0x00, 0x03, 0x00, 0x04}, 2, 16, 2, {{1, 2}, {3, 4}}},
      // mid -1 at 16 bits, side -1 at 17 bits: left -1, right 0.
      {"mid-side odd sum", pack({{3, 2}, {0, 2}, {neg(-1), 16}, {0, 2}, {neg(-1), 17}}), 2, 16, 1, {{-1}, {0}}},
      // left 7, side 3: right 4.
      {"left-side", pack({{1, 2}, {0, 2}, {7, 16}, {0, 2}, {3, 17}}), 2, 16, 2, {{7, 7}, {4, 4}}},
      // side -2 (17 bits), right 5: left 3.
      {"side-right", pack({{2, 2}, {0, 2}, {neg(-2), 17}, {0, 2}, {5, 16}}), 2, 16, 1, {{3}, {5}}},
      // a 32-bit side value stored in 33 bits, sign-extended from bit 32
      {"33-bit side", pack({{1, 2}, {0, 2}, {0, 32}, {0, 2}, {std::uint64_t{1} << 32, 33}}), 2, 32, 1,
       {{0}, {std::int64_t{1} << 32}}},
      // Constant 0 takes exactly w bits: the next subframe follows at once.
      {"three constants", pack({{0, 2}, {0, 8}, {0, 2}, {neg(-3), 8}, {0, 2}, {9, 8}}), 3, 8, 2, {{0, 0}, {-3, -3}, {9, 9}}},
      // Fixed order 4 over n = 5: warm-up 1 2 3 4, one residual of 0 (Rice k 0: code "1").
      {"fixed order 4", pack({{2, 2}, {0, 5}, {4, 3}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {0, 4}, {0, 5}, {1, 1}}), 1, 8, 5,
       {{1, 2, 3, 4, 5}}},
      // Fixed order 1 with wasted bits 2: samples y = 1, then residuals +1 (code 2: "001"), -1 (code 1: "01").
      {"fixed with wasted bits", pack({{2, 2}, {2, 5}, {1, 3}, {1, 14}, {0, 4}, {0, 5}, {1, 3}, {1, 2}}), 1, 16, 3,
       {{4, 8, 4}}},
      // Partition order 8 over 3 values: 256 parameters, most partitions empty.
      {"empty partitions", [] {
         NacBitWriter w;
         w.write_bits(2, 2); w.write_bits(0, 5); w.write_bits(0, 3); w.write_bits(8, 4);
         // All 256 parameters must be present even though three partitions hold a value. A value
         // falls in partition p where (3 * p) >> 8 steps up, which happens at 85 (255 to 258), 170
         // (510 to 513) and 255 (765 to 768).
         for (int p = 0; p < 256; ++p) {
           w.write_bits(0, 5);
           if (p == 85 || p == 170 || p == 255) w.write_bits(0b001, 3);  // code 2 = +1
         }
         w.pad_to_byte();
         return w.take_bytes();
       }(), 1, 8, 3, {{1, 1, 1}}},
      // LPC order 1, precision 3, shift 1, coefficient 2: sample = residual + (2*prev >> 1).
      {"lpc order 1", pack({{3, 2}, {0, 5}, {0, 5}, {2, 4}, {1, 5}, {2, 3}, {6, 8}, {0, 4}, {1, 5}, {0b10, 2}, {0b10, 2}}), 1, 8, 3,
       {{6, 6, 6}}},
  };
  for (const auto& c : cases) {
    auto got = decode_nac_block(c.block, c.channels, c.bits, c.n);
    ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.what;
  }
}

TEST(NacDecode, RejectsDamagedBlocks) {
  struct Case { const char* what; Bytes block; unsigned channels, bits; std::uint32_t n; std::string error; };
  // Each block is well formed up to the field under test, so the expected text shows which check
  // fired. Limits are probed at the first refused value: 16 wasted bits at width 16, fixed order 5
  // where 4 is the maximum, an order equal to n, and partition order 9 where 8 is the maximum.
  const Case cases[] = {
      {"empty stereo", {}, 2, 16, 4, "audio block is truncated"},
      {"empty mono", {}, 1, 16, 4, "audio block is truncated"},
      {"short constant", {0x00, 0x01}, 1, 16, 4, "audio block is truncated"},
      {"short verbatim", {0x40, 0x00, 0x0A, 0x00}, 1, 16, 4, "audio block is truncated"},
      {"wasted = width", pack({{1, 2}, {16, 5}}), 1, 16, 4, "corrupt audio block (wasted bits)"},
      {"fixed order 5", pack({{2, 2}, {0, 5}, {5, 3}}), 1, 16, 8, "corrupt audio block (fixed order)"},
      {"fixed order = n", pack({{2, 2}, {0, 5}, {3, 3}}), 1, 16, 3, "corrupt audio block (fixed order)"},
      {"lpc precision field 0", pack({{3, 2}, {0, 5}, {0, 5}, {0, 4}, {0, 5}}), 1, 16, 8, "corrupt audio block (lpc header)"},
      {"lpc order = n", pack({{3, 2}, {0, 5}, {3, 5}, {3, 4}, {0, 5}}), 1, 16, 4, "corrupt audio block (lpc header)"},
      {"partition order 9", pack({{2, 2}, {0, 5}, {0, 3}, {9, 4}}), 1, 16, 4, "corrupt audio block (partition order)"},
      {"rice runs off the end", pack({{2, 2}, {0, 5}, {0, 3}, {0, 4}, {0, 5}, {0, 20}}), 1, 16, 4, "audio block is truncated"},
      {"second subframe missing", pack({{0, 2}, {0, 2}, {5, 16}}), 2, 16, 4, "audio block is truncated"},
  };
  for (const auto& c : cases) {
    auto got = decode_nac_block(c.block, c.channels, c.bits, c.n);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), c.error) << c.what;
  }
}

TEST(NacDecode, IgnoresTrailingBytesAndPadding) {
  const Bytes block{0x00, 0x01, 0x7F, 0xFF, 0xEE};  // constant 5 plus set padding bits and junk
  // Two kind bits and 16 value bits end two bits into the third byte. 0x7F starts with 01, which
  // completes the 5, and its six set bits and the last two bytes must have no effect.
  auto got = decode_nac_block(block, 1, 16, 2);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (NacChannels{{5, 5}}));
}

TEST(PcmSamples, InterleaveByWidthAndFlags) {
  struct Case { NacChannels ch; PcmLayout layout; Bytes expected; };
  // As the expected bytes show, the layout's first flag selects big-endian order and the second
  // signed samples. Unsigned 8-bit output is shifted by 128, so 0 becomes 0x80 and -128 becomes
  // 0x00.
  const Case cases[] = {
      {{{0, -128, 127}}, {1, 8, false, false}, {0x80, 0x00, 0xFF}},
      {{{0, -128, 127}}, {1, 8, false, true}, {0x00, 0x80, 0x7F}},
      {{{0x123456}}, {1, 24, true, true}, {0x12, 0x34, 0x56}},
      {{{0x123456}}, {1, 24, false, true}, {0x56, 0x34, 0x12}},
      {{{1, 2}, {-1, 0x7FFF}}, {2, 16, false, true}, {1, 0, 0xFF, 0xFF, 2, 0, 0xFF, 0x7F}},
      {{{-2}}, {1, 32, true, true}, {0xFF, 0xFF, 0xFF, 0xFE}},
      {{{0x1FFFF}}, {1, 16, false, true}, {0xFF, 0xFF}},  // out-of-range values keep their low bits
  };
  for (const auto& c : cases) {
    // Stale bytes in the output prove that the conversion replaces the vector's content and does
    // not append to it.
    Bytes out{9, 9, 9};
    interleave_pcm_samples(c.ch, c.layout, static_cast<std::uint32_t>(c.ch[0].size()), out);
    EXPECT_EQ(out, c.expected);
    // This sample does not fit 16 bits: its low bits FFFF would read back as -1, so there is no
    // round trip to check.
    if (c.ch[0][0] == 0x1FFFF) continue;
    NacChannels back;
    deinterleave_pcm_samples(out, c.layout, static_cast<std::uint32_t>(c.ch[0].size()), back);
    EXPECT_EQ(back, c.ch);
  }
}

// The same three bytes are read as unsigned and then as signed. Byte 128 is the midpoint 0 in the
// first reading and the minimum -128 in the second. Reusing `ch` also checks that old samples are
// replaced.
TEST(PcmSamples, UnsignedBytesAreCentred) {
  NacChannels ch;
  deinterleave_pcm_samples(Bytes{0, 128, 255}, {1, 8, false, false}, 3, ch);
  EXPECT_EQ(ch, (NacChannels{{-128, 0, 127}}));
  deinterleave_pcm_samples(Bytes{0, 128, 255}, {1, 8, false, true}, 3, ch);
  EXPECT_EQ(ch, (NacChannels{{0, -128, -1}}));
}

TEST(NacEncode, KnownBlocks) {
  struct Case { const char* what; NacChannels ch; unsigned bits; bool fallback; Bytes expected; };
  // Fallback must give verbatim subframes even for constant input, which changes the size: three
  // silent 8-bit samples take 2 + 8 = 10 bits as a constant but 7 + 24 = 31 bits verbatim, so two
  // bytes against four. The stereo fallback still begins with the two mode bits.
  const Case cases[] = {
      {"constant", {{5, 5, 5, 5}}, 16, false, {0x00, 0x01, 0x40}},
      {"constant, fallback", {{5, 5, 5, 5}}, 16, true, {0x40, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x0A}},
      {"stereo fallback", {{1, 2}, {3, 4}}, 16, true, {0x10, 0x00, 0x00, 0x80, 0x01, 0x20, 0x00, 0x03, 0x00, 0x04}},
      {"silence", {{0, 0, 0}}, 8, false, {0x00, 0x00}},
      {"silence, fallback", {{0, 0, 0}}, 8, true, {0x40, 0x00, 0x00, 0x00}},
      {"single frame", {{-77}}, 16, false, pack({{0, 2}, {neg(-77), 16}})},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_nac_block(c.ch, c.bits, 1, c.fallback), c.expected) << c.what;
}

// Reads the fields at the head of the first subframe of a mono block.
struct SubframeHead { unsigned kind, wasted; };
SubframeHead head_of(const Bytes& block, std::uint64_t start = 0) {
  NacBitReader r(block, start);
  SubframeHead h{static_cast<unsigned>(*r.read_bits(2)), 0};
  // A constant subframe has no wasted-bits field; its value follows at once, so the count stays 0.
  if (h.kind != 0) h.wasted = static_cast<unsigned>(*r.read_bits(5));
  return h;
}

TEST(NacEncode, ChoosesStereoModeAndWastedBits) {
  // The second differences of this signal have magnitudes 5, 8, 11, 12, 12 and 5, a cost of 53.
  // Independent coding costs 106, while left plus an all-zero side costs 53. Side/right and
  // mid/side also reach 53, but a tie does not replace the earlier choice.
  Samples wobble{0, 3, 1, 7, 2, 9, 4, 4};
  auto same = encode_nac_block({wobble, wobble}, 16, 1, false);
  EXPECT_EQ(same[0] >> 6, 1) << "identical channels use left/side";
  // A straight ramp has second differences of zero, so no mode can be strictly cheaper than the
  // independent one.
  Samples ramp{0, 1, 2, 3, 4, 5};
  EXPECT_EQ(encode_nac_block({ramp, ramp}, 16, 1, false)[0] >> 6, 0) << "all costs zero stay independent";

  // The wasted bits are the trailing zeros shared by the whole block. 256 has its lowest set bit
  // at position 8 and the others at 8 or above, so the answer is 8; in the next block, 2 limits it
  // to 1.
  Samples multiples{256, 512, -768, 1024, 0};  // 256 is an odd multiple
  auto block = encode_nac_block({multiples}, 16, 1, false);
  EXPECT_EQ(head_of(block).wasted, 8u);
  auto even = encode_nac_block({{2, 4, 6, 8, 10, 14}}, 16, 1, false);
  EXPECT_EQ(head_of(even).wasted, 1u);
}

TEST(NacEncode, LinearPredictionNeeds64Frames) {
  // 63 frames must not use linear prediction and 4096 must. At 64 it is allowed but not required,
  // so there the round trip alone is checked.
  for (std::uint32_t n : {63u, 64u, 4096u}) {
    Samples tone(n);
    for (std::uint32_t i = 0; i < n; ++i) tone[i] = std::lround(9000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.31));
    auto block = encode_nac_block({tone}, 16, 0, false);
    const unsigned kind = head_of(block).kind;
    if (n < 64) {
      EXPECT_NE(kind, 3u) << n;
    }
    if (n == 4096) {
      EXPECT_EQ(kind, 3u) << "a two-tone signal is coded by linear prediction";
    }
    auto back = decode_nac_block(block, 1, 16, n);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0], tone);
  }
}

TEST(NacEncode, LongQuotientsAreSplitInto32BitRuns) {
  NacBitWriter w;
  RicePartitionPlan plan;
  plan.order = 0;
  plan.parameters = {0};
  // Residual 35 maps to code 70, and with k = 0 the whole code is the quotient: two runs of 32
  // zeros, then 6 zeros and the closing 1. Both the raw unary read and the full residual decoder
  // must see one unbroken run.
  write_rice_residual(w, Samples{35}, plan);  // code 70 at k = 0
  w.pad_to_byte();
  const Bytes bytes = w.take_bytes();
  // 4 + 5 header bits, then 70 zeros and a 1.
  NacBitReader r(bytes, 9);
  EXPECT_EQ(*r.read_unary(1000), 70u);
  NacBitReader again(bytes);
  auto values = decode_rice_residual(again, 1);
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*values, Samples{35});
}

TEST(NacEncode, RicePlanParameters) {
  // Forty zeros cost one bit each at k = 0, plus the 4-bit order and one 5-bit parameter.
  // Splitting in two would add another parameter and save nothing, so order 0 stays.
  auto plan = plan_rice_partitions(Samples(40, 0));
  EXPECT_EQ(plan.parameters, (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(plan.bits, 4u + 5 + 40);
  Samples small(40, 0);
  small[3] = -1;  // codes average below 1
  plan = plan_rice_partitions(small);
  for (auto k : plan.parameters) EXPECT_LE(k, 1);
  Samples big(600);
  // The first 300 codes lie between 2000 and 2012 and the last 300 are 2. One shared parameter
  // suits neither half, so paying for more parameters is cheaper.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = (i < 300) ? 1000 + static_cast<std::int64_t>(i % 7) : 1;
  plan = plan_rice_partitions(big);
  EXPECT_GE(plan.order, 1u) << "two very different halves split into partitions";
}

// Signals of every shape at every width and channel count come back exactly.
TEST(NacEncode, RoundTripsEverySignal) {
  // The fixed seed makes the random signals, and with them a failure, repeatable.
  std::mt19937_64 rng(11);
  for (unsigned bits : {8u, 16u, 24u, 32u}) {
    const std::int64_t lo = -(std::int64_t{1} << (bits - 1)), hi = (std::int64_t{1} << (bits - 1)) - 1;
    for (unsigned channels : {1u, 2u, 3u, 8u}) {
      // The lengths straddle the limits in the encoder: 1 and 2 restrict the fixed orders, 63 and
      // 64 lie on either side of linear prediction, and 4096 is the largest block the decoder
      // accepts.
      for (std::uint32_t n : {1u, 2u, 5u, 63u, 64u, 1000u, 4096u}) {
        for (int shape = 0; shape < 5; ++shape) {
          NacChannels ch(channels, Samples(n));
          for (unsigned c = 0; c < channels; ++c) {
            for (std::uint32_t i = 0; i < n; ++i) {
              std::int64_t v = 0;
              switch (shape) {
                case 0: v = 0; break;
                case 1: v = std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); break;
                case 2: v = std::llround(static_cast<double>(hi) * 0.9 * std::sin(i * 0.01 * (c + 1))); break;
                case 3: v = (i % 2) ? hi : lo; break;  // full-scale square: the side channel needs bits + 1
                // The other channels follow channel 0 at a constant distance c, which makes the
                // side channel constant in stereo. Channel 0 must be filled first, as the loop
                // order ensures.
                default: v = c == 0 ? std::llround(hi * 0.5 * std::sin(i * 0.02)) : ch[0][i] - static_cast<std::int64_t>(c); break;
              }
              ch[c][i] = v;
            }
          }
          for (unsigned effort : {0u, 1u, 2u}) {
            // Effort 1 runs at every size; efforts 0 and 2 are added for 4096 frames with one or
            // two channels.
            if (effort != 1 && (n != 4096 || channels > 2)) continue;
            for (bool fallback : {false, true}) {
              auto block = encode_nac_block(ch, bits, effort, fallback);
              // A loose ceiling of 5 bytes per sample, above the 33 bits of the widest verbatim
              // side value, catches runaway output.
              EXPECT_LE(block.size(), static_cast<std::size_t>(n) * channels * 5 + 4096);
              auto back = decode_nac_block(block, channels, bits, n);
              ASSERT_TRUE(back.has_value()) << back.error();
              ASSERT_EQ(*back, ch) << "bits " << bits << " channels " << channels << " n " << n << " shape " << shape
                                   << " effort " << effort << " fallback " << fallback;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quobra
