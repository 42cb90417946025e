/*
 * Checks the correction coder from three sides: pushed values must read back unchanged, a few
 * encodings must match fixed bytes, and the difference mapping must undo itself. Values go through
 * push() and finish(), then a CorrectionDecoder reads the output in the same order of contexts.
 * The decoder only views the bytes, so the encoder or byte vector has to stay alive while it
 * reads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tolvane/cabac_codec.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Ctx = CorrectionContext;

Bytes encode(const std::vector<std::pair<Ctx, std::uint32_t>>& pushes) {
  CorrectionEncoder e;
  for (auto [c, v] : pushes) e.push(c, v);
  e.finish();
  return e.output();
}

// Only the 17 cleared flags get coded, so 1000 zeros and no push at all give the same bytes.
// Reading 2000 values back works because a context without its flag returns 0 before touching the
// input.
TEST(Cabac, AllZeroCorrectionsAreSixZeroBytes) {
  CorrectionEncoder e;
  for (unsigned i = 0; i < 1000; ++i) e.push(static_cast<Ctx>(i % kContextCount), 0);
  e.finish();
  EXPECT_EQ(e.output(), Bytes(6, 0));
  CorrectionEncoder empty;
  empty.finish();
  EXPECT_EQ(empty.output(), Bytes(6, 0));
  CorrectionDecoder d(e.output());
  for (unsigned i = 0; i < 2000; ++i) EXPECT_EQ(d.read(static_cast<Ctx>(i % kContextCount)), 0u);
}

TEST(Cabac, RunsInterleaveAcrossContexts) {
  // Coded as four items: a DistanceHops run of 2, LengthDelta 5, DistanceHops 7 and a run of 1.
  // The second DistanceHops zero comes from the pending count, not from new bits.
  Bytes bytes = encode({{Ctx::DistanceHops, 0}, {Ctx::LengthDelta, 5}, {Ctx::DistanceHops, 0},
                        {Ctx::DistanceHops, 7}, {Ctx::DistanceHops, 0}});
  EXPECT_EQ(bytes[0], 0);
  CorrectionDecoder d(bytes);
  EXPECT_EQ(d.read(Ctx::DistanceHops), 0u);
  EXPECT_EQ(d.read(Ctx::LengthDelta), 5u);
  EXPECT_EQ(d.read(Ctx::DistanceHops), 0u);
  EXPECT_EQ(d.read(Ctx::DistanceHops), 7u);
  EXPECT_EQ(d.read(Ctx::DistanceHops), 0u);
  // A context that only ever saw zeros is not enabled and reads 0 forever.
  EXPECT_EQ(d.read(Ctx::TokenCount), 0u);
}

// Pinned bytes: these are stored in archives and must never change.
TEST(Cabac, PinnedEncodings) {
  struct Case {
    const char* name;
    std::vector<std::pair<Ctx, std::uint32_t>> pushes;
  };
  // Both large values are still 32 bits wide after 1 is taken off, which gives the longest prefix
  // the encoder makes; its last 1 and its closing 0 share slot 31.
  const Case cases[] = {
      {"value 1", {{Ctx::LengthDelta, 1}}},
      {"value 6", {{Ctx::LengthDelta, 6}}},
      {"value 2^31 + 5", {{Ctx::TokenCount, 0x80000005u}}},
      {"max value", {{Ctx::TokenCount, 0xFFFFFFFFu}}},
      {"runs", {{Ctx::DistanceHops, 0}, {Ctx::LengthDelta, 5}, {Ctx::DistanceHops, 0}, {Ctx::DistanceHops, 7}}},
  };
  std::vector<Bytes> got;
  for (const auto& c : cases) {
    got.push_back(encode(c.pushes));
    CorrectionDecoder d(got.back());
    for (auto [ctx, v] : c.pushes) EXPECT_EQ(d.read(ctx), v) << c.name;
  }
  const std::vector<Bytes> expected = {
      {0x00, 0x23, 0x07, 0xBB, 0xC1, 0x00},
      {0x00, 0x23, 0x0A, 0x6D, 0x37, 0xC0, 0x00},
      {0x00, 0x80, 0x03, 0x14, 0x6F, 0xFF, 0xFC, 0xE7, 0x90, 0x00, 0x0B, 0xFE, 0x80, 0x00},
      {0x00, 0x80, 0x03, 0x14, 0x6F, 0xFF, 0xFE, 0x67, 0x66, 0x3F, 0xFA, 0x00, 0x80, 0x00},
      {0x00, 0x32, 0xFA, 0x9B, 0xF3, 0x6C, 0x70, 0x00},
  };
  for (std::size_t i = 0; i < got.size(); ++i) {
    std::string hex;
    // Puts the bytes actually made into the failure message, next to the case name.
    for (auto b : got[i]) { char buf[4]; std::snprintf(buf, sizeof buf, "%02X ", b); hex += buf; }
    EXPECT_EQ(got[i], expected[i]) << cases[i].name << ": " << hex;
  }
}

TEST(Cabac, RandomisedMillionCorrectionsRoundTrip) {
  std::mt19937 rng(2024);
  std::vector<std::pair<Ctx, std::uint32_t>> pushes;
  pushes.reserve(1'000'000);
  while (pushes.size() < 1'000'000) {
    auto ctx = static_cast<Ctx>(rng() % kContextCount);
    unsigned kind = rng() % 16;
    if (kind < 10) {
      // a run of zeros in one context, interleaved with others
      unsigned n = rng() % 40;
      for (unsigned i = 0; i < n; ++i) {
        pushes.push_back({ctx, 0});
        if (rng() % 4 == 0) pushes.push_back({static_cast<Ctx>(rng() % kContextCount), rng() % 3});
      }
    } else if (kind < 15) {
      pushes.push_back({ctx, rng() % 20});
    } else {
      // The random shift spreads values over all bit widths, so short and long prefixes both
      // occur.
      pushes.push_back({ctx, static_cast<std::uint32_t>(rng()) >> (rng() % 32)});
    }
  }
  // Context 9 is never written by the engine; keep one context all zero.
  for (auto& [c, v] : pushes) {
    // Done after the list is built, because the random picks above can choose Spare too.
    if (c == Ctx::Spare) v = 0;
  }
  CorrectionEncoder e;
  for (auto [c, v] : pushes) e.push(c, v);
  e.finish();
  CorrectionDecoder d(e.output());
  for (std::size_t i = 0; i < pushes.size(); ++i) {
    ASSERT_EQ(d.read(pushes[i].first), pushes[i].second) << "at " << i;
  }
  // The decoder takes five bytes at the start and one per renormalisation; the encoder writes one
  // per renormalisation and five at the end, so the counts match exactly.
  EXPECT_EQ(d.bytes_past_end(), 0u);
}

TEST(Cabac, DifferenceMapping) {
  struct Case {
    std::uint32_t actual, predicted, code;
  };
  // 2 * (6 - 5) + 1 = 3 and 2 * (5 - 4) = 2: the low bit carries the direction.
  const Case cases[] = {{5, 5, 0}, {6, 5, 3}, {4, 5, 2}, {0, 65535, 131070}, {65535, 65535, 0}, {3, 0, 7}};
  for (const auto& c : cases) {
    EXPECT_EQ(encode_difference(c.actual, c.predicted), c.code);
    EXPECT_EQ(apply_difference(c.predicted, c.code), c.actual);
  }
  EXPECT_EQ(apply_difference(9, 1), 9u);  // 1 is never produced and decodes like 0
}

}  // namespace
}  // namespace tolvane
