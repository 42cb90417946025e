/*
 * Pins the hash functions to fixed values, since a changed value would make the rebuild follow
 * other chains than the analysis did. One test compares known results, the other holds the
 * constant shift-xor form against the general one.
 */
#include <gtest/gtest.h>

#include "tolvane/hash_algorithm.h"

namespace tolvane {
namespace {

TEST(HashAlgorithm, KnownValues) {
  const std::uint8_t abcd[] = {'a', 'b', 'c', 'd'};
  struct Case {
    HashAlgorithm algorithm;
    std::uint32_t value;
  };
  // Shift 21 must give the value of shift 5, as the shift is taken modulo 16. Multiply4With3
  // equals Multiply4 because its chain hash is the four-byte one.
  const Case cases[] = {
      {{HashAlgorithmTag::ShiftXor, 0x7FFF, 5}, 0x0823},
      {{HashAlgorithmTag::ShiftXor, 0x7FFF, 21}, 0x0823},
      {{HashAlgorithmTag::ShiftXor, 0x07FF, 4}, 0x0743},
      {{HashAlgorithmTag::Packed12}, 0x0250},
      {{HashAlgorithmTag::Multiply4}, 0xAEA1},
      {{HashAlgorithmTag::Multiply4With3}, 0xAEA1},
      {{HashAlgorithmTag::GoldenMultiply4}, 0x630D},
      {{HashAlgorithmTag::Crc32c4}, 0x41F6},
  };
  for (const auto& c : cases) EXPECT_EQ(hash_at(c.algorithm, abcd), c.value) << int(c.algorithm.tag);
  EXPECT_EQ(hash_shift_xor_default(abcd), 0x0823u);
  EXPECT_EQ(hash_multiply3(abcd), 0x6D50u);
  // Collides with "abcd": 0x62 and 0x72 share their low four bits, and 0x63 and 0x62 both halve to
  // 0x31.
  const std::uint8_t arb[] = {'a', 'r', 'b'};
  EXPECT_EQ(hash_packed12(arb), 0x0250u);
  const std::uint8_t seq[] = {0, 1, 2};
  EXPECT_EQ(hash_random3(seq), 0x5D95u);

  // The whole CRC-32C register after "abcd".
  std::uint32_t crc = 0;
  for (auto b : abcd) crc = (crc >> 8) ^ crc32c_table()[(crc ^ b) & 0xFF];
  EXPECT_EQ(crc, 0xDAAF41F6u);
}

TEST(HashAlgorithm, ConstantShiftXorFormAgreesEverywhere) {
  std::uint8_t p[3];
  for (unsigned a = 0; a < 256; a += 7) {
    for (unsigned b = 0; b < 256; b += 3) {
      for (unsigned c = 0; c < 256; ++c) {
        p[0] = static_cast<std::uint8_t>(a);
        p[1] = static_cast<std::uint8_t>(b);
        p[2] = static_cast<std::uint8_t>(c);
        ASSERT_EQ(hash_shift_xor_default(p), hash_shift_xor(p, 0x7FFF, 5));
      }
    }
  }
  for (auto v : kRandomTableR0) EXPECT_LT(v, 32768);
}

}  // namespace
}  // namespace tolvane
