// Streams of GNU gzip and pigz at their lazy levels model as small as zlib's:
// a text of a few dozen KiB rarely holds a reference whose source lies inside
// an earlier 258-byte match, which once made the estimator take the stream
// for a fast level without lazy matching, at about 4 % of the stream for the
// record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tolvane/deflate/deflate_corpus.h"
#include "tolvane/stream_processor.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes machine_text() {
  // Every Debian system has it (base-files); a missing oracle fails the test.
  std::ifstream in("/usr/share/common-licenses/GPL-3", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(GzipStreams, LazyLevelRecordsStaySmallAndRebuildExactly) {
  const Bytes text = machine_text();
  ASSERT_GT(text.size(), 30000u);
  struct Case {
    const char* name;
    Bytes stream;
    bool lazy;
  };
  std::vector<Case> cases;
  for (const char* level : {"1", "4", "6", "9"}) {
    cases.push_back({level, testing::gzip_payload(testing::run_program(
                                std::string("gzip -") + level + " -n -c {in} > {out}", text)),
                     level[0] >= '4'});
  }
  cases.push_back({"pigz-6", testing::gzip_payload(testing::run_program("pigz -6 -n -c -p 2 {in} > {out}", text)), true});
  cases.push_back({"pigz-9", testing::gzip_payload(testing::run_program("pigz -9 -n -c -p 2 {in} > {out}", text)), true});
  cases.push_back({"zlib-9", testing::zlib_deflate(text, 9, testing::ZlibStrategy::Default), true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisState state;
    auto analysed = analyze_deflate_stream(state, c.stream);
    ASSERT_TRUE(analysed.has_value()) << analysed.error().message();
    // Before: 3.2 % (gzip -4) to 4.3 % (gzip -6); now about 0.25 %.
    EXPECT_LT(analysed->reconstruction.size() * 100, c.stream.size()) << analysed->reconstruction.size();
    const auto& p = analysed->parameters;
    EXPECT_EQ(p.lazy_match.has_value(), c.lazy);
    if (c.lazy) {
      EXPECT_EQ(p.add_policy.kind, AddPolicyKind::InsertAll);
      EXPECT_TRUE(p.zlib_compatible);
    }
    auto rebuilt = recreate_deflate_stream(state.plain(), analysed->reconstruction);
    ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
    EXPECT_EQ(*rebuilt, c.stream);
  }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// zlib gives up a three-byte match only when it lies more than 4096 bytes
// back, so one at exactly 4096 still fits its limits; taking it for a foreign
// compressor used to leave lazy matching half modelled on most large texts.
TEST(GzipStreams, ThreeByteMatchAt4096KeepsZlibLimits) {
  std::vector<std::uint8_t> text;
  std::uint32_t state = 7;
  auto random_byte = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  std::vector<std::uint8_t> chunk(600);
  for (auto& b : chunk) b = random_byte();
  for (int i = 0; i < 4; ++i) text.insert(text.end(), chunk.begin(), chunk.end());
  while (text.size() < 12000) text.push_back(random_byte());
  const std::uint8_t mark[] = {0x01, 0x02, 0x03};
  std::copy(std::begin(mark), std::end(mark), text.begin() + 5000);
  std::copy(std::begin(mark), std::end(mark), text.begin() + 5000 + 4096);
  const auto stream = testing::zlib_deflate(text, 6, testing::ZlibStrategy::Default);
  AnalysisState analysis;
  auto analysed = analyze_deflate_stream(analysis, stream);
  ASSERT_TRUE(analysed.has_value()) << analysed.error().message();
  EXPECT_EQ(analysed->parameters.max_distance_len3, 4096u);
  EXPECT_EQ(analysed->parameters.add_policy.kind, AddPolicyKind::InsertAll);
  EXPECT_TRUE(analysed->parameters.zlib_compatible);
  auto rebuilt = recreate_deflate_stream(analysis.plain(), analysed->reconstruction);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
  EXPECT_EQ(*rebuilt, stream);
}

}  // namespace
}  // namespace tolvane
