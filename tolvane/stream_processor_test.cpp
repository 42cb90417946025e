#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tolvane/deflate/deflate_corpus.h"
#include "tolvane/deflate/deflate_writer.h"
#include "tolvane/stream_processor.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using C = ReconstructionErrorCode;

// Analyses and rebuilds; returns the record. Fails the test on a wrong rebuild.
std::optional<Bytes> round_trip(const Bytes& stream, const std::string& what, C* failure = nullptr) {
  AnalysisState state;
  auto a = analyze_deflate_stream(state, stream);
  if (!a) {
    if (failure) *failure = a.error().code();
    return std::nullopt;
  }
  Bytes plain(state.plain().begin(), state.plain().end());
  auto r = recreate_deflate_stream(plain, a->reconstruction);
  EXPECT_TRUE(r.has_value()) << what << ": " << (r ? "" : r.error().message());
  if (!r) return std::nullopt;
  Bytes expected(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(a->consumed));
  EXPECT_EQ(*r, expected) << what << ": wrong rebuild";
  return a->reconstruction;
}

TEST(StreamProcessor, ZlibCorpusRebuildsExactly) {
  auto inputs = testing::corpus_inputs(32 * 1024);
  std::uint64_t compressed = 0, record = 0;
  for (const auto& s : testing::zlib_corpus(inputs)) {
    auto rec = round_trip(s.deflate, s.encoder + " on " + s.input);
    ASSERT_TRUE(rec.has_value()) << s.encoder << " on " << s.input << " did not analyse";
    compressed += s.deflate.size();
    record += rec->size();
  }
  EXPECT_LT(record, compressed / 20);
}

TEST(StreamProcessor, WindowsMemoryLevelsAndFlushesRebuild) {
  auto text = testing::corpus_inputs(40 * 1024)[0].bytes;
  for (int wbits : {9, 10, 12, 15}) {
    for (int mem : {1, 4, 8, 9}) {
      for (int level : {1, 4, 6, 9}) {
        for (std::size_t flush : {std::size_t{0}, std::size_t{6000}}) {
          std::string what = "zlib-" + std::to_string(level) + " w" + std::to_string(wbits) + " m" +
                             std::to_string(mem) + " flush " + std::to_string(flush);
          C code{};
          auto rec = round_trip(testing::zlib_deflate(text, level, testing::ZlibStrategy::Default, wbits, mem, flush,
                                                      level == 4),
                                what, &code);
          EXPECT_TRUE(rec.has_value()) << what << " failed analysis: " << error_code_name(code);
        }
      }
    }
  }
}

TEST(StreamProcessor, ProgramStreamsRebuildOrFailCleanly) {
  for (const auto& s : testing::program_corpus(testing::corpus_inputs(16 * 1024))) {
    C code{};
    round_trip(s.deflate, s.encoder + " on " + s.input, &code);
  }
}

// Hands out the plain bytes a few at a time; rebuilt bytes are collected.
class DripSource final : public PlainSource {
 public:
  explicit DripSource(const Bytes& bytes) : bytes_(bytes) {}
  bool read(std::span<std::uint8_t> into) override {
    if (into.size() > bytes_.size() - at_) return false;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), into.size(), into.begin());
    at_ += into.size();
    return true;
  }

 private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

class CollectingSink final : public DeflateSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    ++writes;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out.size() <= refuse_beyond;
  }
  Bytes out;
  std::size_t writes = 0;
  std::size_t refuse_beyond = SIZE_MAX;
};

// Counts the gate's calls and allows what it was set to.
class CountingGate final : public AnalysisMemoryGate {
 public:
  explicit CountingGate(std::uint64_t most) : most_(most) {}
  std::uint64_t allow(std::uint64_t held) override {
    ++calls;
    highest = std::max(highest, held);
    return held < most_ ? std::min(most_, held + 65536) : 0;
  }
  std::size_t calls = 0;
  std::uint64_t highest = 0;

 private:
  std::uint64_t most_;
};

// The corpus inputs one after the other, repeated up to n bytes.
Bytes long_text(std::size_t n) {
  Bytes text;
  for (const auto& input : testing::corpus_inputs(1 << 20)) text.insert(text.end(), input.bytes.begin(), input.bytes.end());
  while (text.size() < n) {
    const std::size_t more = std::min(text.size(), n - text.size());
    text.insert(text.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(more));
  }
  text.resize(n);
  return text;
}

// A text several windows long: the rebuild slides its window over it and
// hands the stream on block by block, giving the bytes of the whole rebuild.
TEST(StreamProcessor, StreamedRebuildSlidesOverALongText) {
  const Bytes text = long_text(9u << 20);
  const Bytes stream = testing::zlib_deflate(text, 6, testing::ZlibStrategy::Default);
  AnalysisState state;
  auto analysed = analyze_deflate_stream(state, stream);
  ASSERT_TRUE(analysed) << analysed.error().message();
  DripSource source(text);
  CollectingSink sink;
  auto rebuilt = recreate_deflate_stream(source, text.size(), analysed->reconstruction, sink);
  ASSERT_TRUE(rebuilt) << rebuilt.error().message();
  EXPECT_EQ(*rebuilt, stream.size());
  EXPECT_EQ(sink.out, stream);
  EXPECT_GT(sink.writes, 10u);
  // A source that runs dry and a sink that refuses both end the rebuild.
  const Bytes shorter(text.begin(), text.end() - 1000);
  DripSource dry(shorter);
  CollectingSink unused;
  EXPECT_FALSE(recreate_deflate_stream(dry, text.size(), analysed->reconstruction, unused));
  DripSource again(text);
  CollectingSink refusing;
  refusing.refuse_beyond = 100000;
  EXPECT_FALSE(recreate_deflate_stream(again, text.size(), analysed->reconstruction, refusing));
}

// The gate is asked as the text grows; one that stops allowing abandons the
// stream, one that keeps allowing leaves the record as it is without one.
TEST(StreamProcessor, MemoryGateSeesTheTextGrowAndCanAbandonIt) {
  const Bytes text = long_text(1u << 20);
  const Bytes stream = testing::zlib_deflate(text, 9, testing::ZlibStrategy::Default);
  AnalysisState free_state;
  auto free_run = analyze_deflate_stream(free_state, stream);
  ASSERT_TRUE(free_run);

  CountingGate generous(UINT64_MAX);
  AnalysisState gated;
  gated.memory_gate = &generous;
  auto gated_run = analyze_deflate_stream(gated, stream);
  ASSERT_TRUE(gated_run);
  EXPECT_EQ(gated_run->reconstruction, free_run->reconstruction);
  EXPECT_GT(generous.calls, 2u);
  EXPECT_GE(generous.highest, text.size());

  CountingGate mean(text.size() / 2);
  AnalysisState refused;
  refused.memory_gate = &mean;
  auto refused_run = analyze_deflate_stream(refused, stream);
  ASSERT_FALSE(refused_run);
  EXPECT_EQ(refused_run.error().code(), C::OutOfMemory);
  EXPECT_LE(mean.highest, text.size() / 2 + 65536 + 258);
}

}  // namespace
}  // namespace tolvane
