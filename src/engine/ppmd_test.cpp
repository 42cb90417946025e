// The PPMd coder against an independent implementation of the same variant
// (python3-ppmd, run as a black box): identical bytes, end mark and flush
// included, and each side decoding the other's output.

#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "engine/ppmd_range_coder.h"
#include "engine/ppmd_test_support.h"
#include "engine/ppmd_writer.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using ppmd_testing::Bytes;

struct Setting {
  unsigned order;
  std::uint32_t memory;
  std::size_t input_size;  // inputs are cut to this
};

// Compares both coders on every sample for every setting.
void expect_same_as_reference(const std::vector<Setting>& settings) {
  testing::TempDir dir;
  ppmd_testing::ReferenceCoder reference(dir.path());
  struct Case {
    std::string label;
    Bytes data, ours;
    std::size_t their_encoding, their_decoding;
    unsigned order;
    std::uint32_t memory;
  };
  std::vector<Case> cases;
  for (const Setting& s : settings) {
    for (auto& sample : ppmd_testing::samples(s.input_size)) {
      Case c;
      c.label = fmt::format("{}, order {}, memory {}", sample.name, s.order, s.memory);
      c.data = std::move(sample.data);
      c.order = s.order;
      c.memory = s.memory;
      c.ours = ppmd_testing::ppmd_encode(s.order, s.memory, c.data);
      c.their_encoding = reference.encode(s.order, s.memory, c.data);
      c.their_decoding = reference.decode(s.order, s.memory, c.data.size() + 100, c.ours);
      cases.push_back(std::move(c));
    }
  }
  ASSERT_EQ(reference.run(), "");
  for (const Case& c : cases) {
    ASSERT_FALSE(c.ours.empty()) << c.label;  // even empty input has its end mark and flush
    Bytes theirs = reference.result(c.their_encoding);
    EXPECT_EQ(c.ours, theirs) << c.label;
    EXPECT_EQ(reference.result(c.their_decoding), c.data) << c.label;
    EXPECT_EQ(ppmd_testing::ppmd_decode(c.order, c.memory, theirs), std::string(c.data.begin(), c.data.end()))
        << c.label;
  }
}

TEST(PpmdReference, SameBytesAtEveryOrder) {
  // 64 KiB of model memory restarts the model many times over these inputs.
  std::vector<Setting> settings;
  for (unsigned order : {2u, 4u, 6u, 8u, 16u})
    for (std::uint32_t memory : {65536u, 1u << 20}) settings.push_back({order, memory, 120000});
  expect_same_as_reference(settings);
}

TEST(PpmdReference, SameBytesWithLargeAndOddMemories) {
  // The planner's largest memory, and sizes that are no multiple of 4.
  expect_same_as_reference({{8, 201326592, 30000}, {16, 201326592, 30000}, {6, 65537, 50000}, {3, 100003, 50000}});
}

TEST(PpmdCompressor, RefusesWrongParameters) {
  for (auto [order, memory] : {std::pair{1u, 1u << 20}, {17u, 1u << 20}, {6u, 2063u}, {0u, 0u}}) {
    auto c = PpmdCompressor::create(order, memory);
    ASSERT_FALSE(c) << order << " " << memory;
    EXPECT_EQ(c.error().message(), "Wrong PPMd parameter");
  }
  // The smallest memory still holds the order-0 model and codes.
  const Bytes text(5000, 'q');
  Bytes coded = ppmd_testing::ppmd_encode(16, 2064, text);
  EXPECT_EQ(ppmd_testing::ppmd_decode(16, 2064, coded), std::string(text.begin(), text.end()));
}

TEST(PpmdStreamReader, StartAndDamage) {
  const Bytes text(3000, 'z');
  const Bytes coded = ppmd_testing::ppmd_encode(6, 1 << 20, text);
  struct Case {
    const char* what;
    Bytes input;
    std::string expected;  // decoded bytes, then any error
  };
  Bytes wrong_flush = coded;
  wrong_flush.back() ^= 0x01;  // the end mark is found, but its code is not 0
  std::vector<Case> cases = {
      {"no start bytes", {}, "ERROR: Io error: failed to fill whole buffer"},
      {"three start bytes", {0, 0, 0}, "ERROR: Io error: failed to fill whole buffer"},
      {"start code FFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0}, "ERROR: Could not initialize the range decoder"},
      {"wrong final code", wrong_flush, std::string(text.begin(), text.end()) + "ERROR: Error during PPMd decoding"},
  };
  for (const Case& c : cases) EXPECT_EQ(ppmd_testing::ppmd_decode(6, 1 << 20, c.input), c.expected) << c.what;
}

TEST(PpmdStreamReader, DamagedDataEndsWithAnErrorOrTheData) {
  // Noise must never hang or crash the decoder; it either fails with the
  // coder's text or reads as some bytes (a stream without an end mark).
  std::mt19937 rng(77);
  for (int round = 0; round < 50; ++round) {
    Bytes noise(200 + rng() % 2000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    noise[0] = 0;
    std::string got = ppmd_testing::ppmd_decode(2 + rng() % 15, 65536, noise);
    auto error = got.find("ERROR: ");
    if (error != std::string::npos) {
      EXPECT_EQ(got.substr(error), "ERROR: Error during PPMd decoding");
    }
  }
}

TEST(PpmdStreamReader, ToleratesAMissingEndMark) {
  const auto all = ppmd_testing::samples(20000);
  const Bytes& text = all[2].data;
  auto coder = PpmdCompressor::create(8, 1 << 20);
  ASSERT_TRUE(coder);
  struct Sink : ByteWriter {
    IoResult<void> write_all(std::span<const std::uint8_t> d) override {
      bytes.insert(bytes.end(), d.begin(), d.end());
      return {};
    }
    Bytes bytes;
  } sink;
  ASSERT_TRUE((*coder)->write(text, sink));
  ASSERT_TRUE((*coder)->finish_without_end_mark(sink));
  std::string got = ppmd_testing::ppmd_decode(8, 1 << 20, sink.bytes);
  EXPECT_EQ(got.find("ERROR"), std::string::npos);
  // Every coded byte was there: the text comes out whole, and whatever the
  // decoder made of the missing end before the input ran out follows it.
  ASSERT_GE(got.size(), text.size());
  EXPECT_EQ(got.substr(0, text.size()), std::string(text.begin(), text.end()));
}

TEST(PpmdRangeCoder, RoundTripsTotalsAboveTheRange) {
  // Totals up to 65,535 meet ranges down to 2^15 now and then; both sides
  // then widen the range the same way instead of dividing it to 0.
  struct Step {
    std::uint32_t start, size, total;
    bool bit;
  };
  std::mt19937 rng(11);
  std::vector<Step> steps;
  for (int i = 0; i < 200000; ++i) {
    if (rng() % 4 == 0) {
      steps.push_back({0, static_cast<std::uint32_t>(1 + rng() % 16383), 1u << 14, true});
      steps.back().start = rng() % 2;  // the bit
      continue;
    }
    std::uint32_t total = 1 + rng() % 65535;
    std::uint32_t start = rng() % total;
    std::uint32_t size = 1 + rng() % (total - start);
    steps.push_back({start, size, total, false});
  }
  auto rc = std::make_unique<PpmdRangeEncoder>();
  Bytes coded;
  for (const Step& s : steps) {
    if (s.bit) {
      s.start ? rc->encode_bit_1(s.size) : rc->encode_bit_0(s.size);
    } else {
      rc->encode(s.start, s.size, s.total);
    }
    coded.insert(coded.end(), rc->output(), rc->output() + rc->pending());
    rc->take_output();
  }
  rc->flush();
  coded.insert(coded.end(), rc->output(), rc->output() + rc->pending());

  struct Source : ByteReader {
    explicit Source(const Bytes& b) : bytes(b) {}
    IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
      std::size_t n = std::min(out.size(), bytes.size() - pos);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, out.begin());
      pos += n;
      return n;
    }
    const Bytes& bytes;
    std::size_t pos = 0;
  } source(coded);
  auto dec = std::make_unique<PpmdRangeDecoder>(source);
  ASSERT_TRUE(dec->start());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (s.bit) {
      ASSERT_EQ(dec->decode_bit(s.size), s.start) << i;
      continue;
    }
    std::uint32_t count = dec->threshold(s.total);
    ASSERT_TRUE(count >= s.start && count < s.start + s.size) << i;
    dec->decode(s.start, s.size);
  }
  EXPECT_EQ(dec->code(), 0u);
  EXPECT_FALSE(dec->ended());
  EXPECT_FALSE(dec->has_unused_input());
}

}  // namespace
}  // namespace quobra
