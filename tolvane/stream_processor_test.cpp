#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolvane
