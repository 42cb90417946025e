// Committed (plain bytes, record, Deflate stream) triples pin the record
// format and the analysis: the rebuild of every committed record must give
// the committed stream, and analysing the stream must give the committed
// plain bytes and record again. A deliberate change of the analysis
// regenerates them with QUOBRA_WRITE_FIXTURES=1; a change of the format never
// may, because archives in the field hold such records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tolvane/deflate/deflate_corpus.h"
#include "tolvane/stream_processor.h"

namespace tolvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Seeded word salad: our own text, so nothing third-party is committed.
Bytes seeded_text(std::uint32_t seed, std::size_t size) {
  static const char* kWords[] = {"archive", "stream",  "block", "match", "literal", "window", "the",
                                 "of",      "deflate", "tree",  "code",  "length",  "and",    "a",
                                 "record",  "\n",      "rebuild", "plain", "bytes", "distance"};
  Bytes out;
  std::uint32_t state = seed;
  while (out.size() < size) {
    state = state * 1664525u + 1013904223u;
    const char* word = kWords[(state >> 16) % std::size(kWords)];
    out.insert(out.end(), word, word + std::char_traits<char>::length(word));
    out.push_back(' ');
  }
  out.resize(size);
  return out;
}

Bytes seeded_binary(std::uint32_t seed, std::size_t size) {
  Bytes out(size);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // Small values with runs, like a table of integers.
    out[i] = (i % 4 == 0) ? static_cast<std::uint8_t>((state >> 24) & 0x0F) : static_cast<std::uint8_t>(i / 512);
  }
  return out;
}

struct Fixture {
  const char* name;
  Bytes plain;
  int level;
  testing::ZlibStrategy strategy;
};

std::vector<Fixture> fixtures() {
  using S = testing::ZlibStrategy;
  return {
      {"text-zlib1", seeded_text(1, 6000), 1, S::Default},
      {"text-zlib6", seeded_text(2, 6000), 6, S::Default},
      {"text-zlib9-filtered", seeded_text(3, 6000), 9, S::Filtered},
      {"binary-zlib6-fixed", seeded_binary(4, 5000), 6, S::Fixed},
      {"binary-zlib4-rle", seeded_binary(5, 5000), 4, S::Rle},
  };
}

std::string fixture_path(const std::string& name, const char* part) {
  return std::string(QUOBRA_SOURCE_DIR) + "/tolvane/fixtures/" + name + "." + part;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(RecordFixtures, CommittedTriplesRebuildAndAnalyseUnchanged) {
  const bool write = std::getenv("QUOBRA_WRITE_FIXTURES") != nullptr;
  for (const auto& f : fixtures()) {
    SCOPED_TRACE(f.name);
    if (write) {
      Bytes deflate = testing::zlib_deflate(f.plain, f.level, f.strategy);
      AnalysisState state;
      auto analysed = analyze_deflate_stream(state, deflate);
      ASSERT_TRUE(analysed.has_value()) << analysed.error().message();
      write_file(fixture_path(f.name, "plain"), f.plain);
      write_file(fixture_path(f.name, "record"), analysed->reconstruction);
      write_file(fixture_path(f.name, "deflate"), deflate);
    }
    Bytes plain = read_file(fixture_path(f.name, "plain"));
    Bytes record = read_file(fixture_path(f.name, "record"));
    Bytes deflate = read_file(fixture_path(f.name, "deflate"));
    ASSERT_FALSE(deflate.empty()) << "missing fixture";
    EXPECT_EQ(plain, f.plain) << "the fixture's plain bytes are not the seeded input";

    auto rebuilt = recreate_deflate_stream(plain, record);
    ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
    EXPECT_EQ(*rebuilt, deflate) << "the record format changed";

    AnalysisState state;
    auto analysed = analyze_deflate_stream(state, deflate);
    ASSERT_TRUE(analysed.has_value()) << analysed.error().message();
    EXPECT_EQ(Bytes(state.plain().begin(), state.plain().end()), plain);
    EXPECT_EQ(analysed->reconstruction, record) << "the analysis gives another record than before";
    EXPECT_EQ(analysed->consumed, deflate.size());
  }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// Small repetitive texts end on short matches in every position relative to
// the input's end; each must analyse and rebuild at every zlib level.
TEST(StreamEnds, ShortTextsRebuildAtEveryLevel) {
  int failures = 0;
  for (std::uint32_t seed = 10; seed < 40; ++seed) {
    Bytes plain = seeded_text(seed, 200 + seed * 37);
    for (int level = 1; level <= 9; ++level) {
      Bytes deflate = testing::zlib_deflate(plain, level, testing::ZlibStrategy::Default);
      AnalysisState state;
      auto analysed = analyze_deflate_stream(state, deflate);
      if (!analysed) {
        ADD_FAILURE() << "seed " << seed << " level " << level << ": " << analysed.error().message();
        if (++failures > 5) return;
        continue;
      }
      auto rebuilt = recreate_deflate_stream(state.plain(), analysed->reconstruction);
      ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message();
      EXPECT_EQ(*rebuilt, deflate) << "seed " << seed << " level " << level;
    }
  }
}

}  // namespace
}  // namespace tolvane
