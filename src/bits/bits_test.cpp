#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bits/nac_bit_reader.h"
#include "bits/nac_bit_writer.h"

namespace quobra {
namespace {

TEST(NacBits, PacksMostSignificantFirst) {
  NacBitWriter writer;
  writer.write_bits(0b10, 2);
  writer.write_bits(0b1, 1);
  writer.write_bits(0x1FF, 9);
  writer.pad_to_byte();
  // 10 1 111111111 0000 -> 1011 1111 1111 0000
  EXPECT_EQ(writer.bytes(), (std::vector<std::uint8_t>{0xBF, 0xF0}));
}

TEST(NacBits, WideFieldsRoundTripAtEveryAlignment) {
  std::mt19937_64 rng(7);
  struct Field { std::uint64_t value; unsigned count; };
  std::vector<Field> fields;
  for (int i = 0; i < 2000; ++i) {
    unsigned count = static_cast<unsigned>(rng() % 65);
    std::uint64_t value = rng();
    if (count < 64) value &= (std::uint64_t{1} << count) - 1;
    fields.push_back({value, count});
  }
  NacBitWriter writer;
  for (const auto& f : fields) write_nac_bits(writer, f.value, f.count);
  const std::uint64_t bits = writer.bit_count();
  writer.pad_to_byte();
  const auto bytes = writer.take_bytes();
  EXPECT_EQ(bytes.size(), (bits + 7) / 8);
  NacBitReader reader(bytes);
  for (const auto& f : fields) {
    auto got = read_nac_bits(reader, f.count);
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(*got, f.value) << f.count;
  }
}

TEST(NacBits, SignedReadsExtendFromTheTopBit) {
  const std::vector<std::uint8_t> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
  struct Case { unsigned count; std::int64_t value; };
  const Case cases[] = {{0, 0}, {1, -1}, {5, -1}, {33, -1}, {64, -1}};
  for (const auto& c : cases) {
    NacBitReader reader(bytes);
    auto got = read_nac_signed(reader, c.count);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.value) << c.count;
  }
  NacBitReader reader(bytes, 63);  // bits "1 1" then zeros: 0b1100 as 4 bits = -4
  EXPECT_EQ(*read_nac_signed(reader, 4), -4);
  NacBitReader top(bytes, 64);  // "1000000" at width 7 is the most negative value
  EXPECT_EQ(*read_nac_signed(top, 7), -64);
}

TEST(NacBits, ReadsPastTheEndFail) {
  const std::vector<std::uint8_t> bytes{0xAA};
  NacBitReader reader(bytes);
  EXPECT_EQ(*reader.read_bits(3), 0b101u);
  EXPECT_EQ(reader.read_bits(6).error(), "audio block is truncated");
  EXPECT_EQ(*reader.read_bits(5), 0b01010u);  // a failed read consumes nothing
  EXPECT_EQ(reader.read_bits(65).error(), "audio block is truncated");
  EXPECT_EQ(*reader.read_bits(0), 0u);
}

TEST(NacBits, UnaryRunsAcrossBytesAndStopsAtTheLimit) {
  const std::vector<std::uint8_t> bytes{0x00, 0x00, 0x01, 0x80};
  NacBitReader reader(bytes);
  EXPECT_EQ(*reader.read_unary(1000), 23u);
  EXPECT_EQ(*reader.read_unary(1000), 0u);
  EXPECT_EQ(reader.read_unary(1000).error(), "audio block is truncated");  // only zeros left
  NacBitReader limited(bytes);
  EXPECT_EQ(limited.read_unary(22).error(), "corrupt audio block");
  NacBitReader exact(bytes);
  EXPECT_EQ(*exact.read_unary(23), 23u);
}

}  // namespace
}  // namespace quobra
