/*
 * Tests key derivation and the encoding of the encryption section and the nonce. Derived keys are
 * compared with those of argon2-cffi, run through a Python script, so the interpreter used needs
 * that package. The other tests work on fixed inputs: parameter faults and their order, the header
 * limits at and just past their edges, and byte positions in the section and the nonce.
 * Derivations that should succeed use 256 KiB or less, which keeps them quick.
 */
#include <gtest/gtest.h>

#include "crypto/encryption_format.h"
#include "crypto/key_derivation.h"
#include "crypto/python_oracle.h"

namespace quobra {
namespace {

// Gives 16 different bytes: 3, 20, 37 and so on up to 241, then 15 * 17 + 3 = 258, which the cast
// wraps to 2. Distinct values make a shifted or swapped byte visible.
Salt test_salt() {
  Salt salt{};
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i * 17 + 3);
  return salt;
}

// The span borrows the text, so the string behind it has to outlive the call that uses it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(KeyDerivation, ParameterFaultsAreReportedInOrder) {
  struct Case {
    KdfParams params;
    const char* fault;
  };
  // Two rows break more than one rule, to pin down which fault is reported. The last row needs its
  // huge memory value: 2^24 lanes require 8 * 2^24 = 134,217,728 KiB, and with less the memory
  // fault would hide the thread fault.
  const Case cases[] = {
      {{7, 1, 1}, "memory cost is too small"},
      {{16, 1, 4}, "memory cost is too small"},   // below 8 x lanes
      {{16, 0, 4}, "memory cost is too small"},   // memory is checked first
      {{64, 0, 1}, "time cost is too small"},
      {{64, 0, 0}, "time cost is too small"},     // passes before lanes
      {{64, 1, 0}, "not enough threads"},
      {{0xFFFFFFFFu, 1, 1u << 24}, "too many threads"},
  };
  const Salt salt = test_salt();
  for (const auto& c : cases) {
    auto key = derive_key_argon2id(bytes_of("password"), salt, c.params);
    ASSERT_FALSE(key) << c.fault;
    EXPECT_EQ(key.error(), std::string("invalid key-derivation parameters: ") + c.fault);
  }
}

// Our Argon2id with several lanes must give what argon2-cffi gives.
TEST(KeyDerivation, MatchesArgon2Cffi) {
  struct Case {
    std::string password;
    KdfParams params;
  };
  // The rows vary lanes, passes, non-ASCII UTF-8 and an empty password. The last uses 32 KiB for 4
  // lanes, exactly the minimum of 8 per lane.
  const Case cases[] = {
      {"correct horse battery", {64, 1, 1}},
      {"correct horse battery", {256, 2, 4}},
      {"p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC", {128, 3, 2}},
      {"", {32, 1, 4}},
  };
  const Salt salt = test_salt();
  for (const auto& c : cases) {
    auto key = derive_key_argon2id(bytes_of(c.password), salt, c.params);
    ASSERT_TRUE(key) << key.error();
    ASSERT_EQ(key->size(), kKeySize);
    const std::string script = R"(
import sys
from argon2.low_level import hash_secret_raw, Type
pw, salt = (bytes.fromhex(a) for a in sys.argv[1:3])
m, t, p = (int(a) for a in sys.argv[3:6])
print(hash_secret_raw(pw, salt, time_cost=t, memory_cost=m, parallelism=p, hash_len=32, type=Type.ID, version=19).hex())
)";
    // The password is quoted so that an empty one still counts as an argument and the salt stays
    // second.
    const std::string args = "'" + testing::to_hex(bytes_of(c.password).data(), c.password.size()) + "' " +
                             testing::to_hex(salt.data(), salt.size()) + " " +
                             std::to_string(c.params.memory_kib) + " " + std::to_string(c.params.passes) + " " +
                             std::to_string(c.params.lanes);
    EXPECT_EQ(testing::run_python(script, args), testing::to_hex(key->data(), key->size())) << c.password;
  }
}

TEST(KeyDerivation, LanesSaltAndPasswordAllChangeTheKey) {
  const Salt salt = test_salt();
  Salt other_salt = salt;
  other_salt[0] ^= 1;
  auto base = derive_key_argon2id(bytes_of("password"), salt, {64, 1, 1});
  // 64 KiB is above the 16 KiB that two lanes need, so the call succeeds and the lane count is the
  // one difference from base.
  auto lanes = derive_key_argon2id(bytes_of("password"), salt, {64, 1, 2});
  auto salted = derive_key_argon2id(bytes_of("password"), other_salt, {64, 1, 1});
  auto pw = derive_key_argon2id(bytes_of("passwore"), salt, {64, 1, 1});
  ASSERT_TRUE(base && lanes && salted && pw);
  EXPECT_NE(base->view(), lanes->view());
  EXPECT_NE(base->view(), salted->view());
  EXPECT_NE(base->view(), pw->view());
}

TEST(EncryptionSection, HeaderLimitsOnTheParameters) {
  struct Case {
    KdfParams params;
    bool ok;
  };
  // The first two rows sit on the lower and upper limits of all three values. {511, 1, 64} fails
  // by one, since 64 lanes need 512 KiB.
  const Case cases[] = {
      {{8, 1, 1}, true},          {{1048576, 64, 64}, true}, {{65536, 3, 4}, true},
      {{7, 1, 1}, false},         {{1048577, 1, 1}, false},  {{511, 1, 64}, false},
      {{65536, 0, 4}, false},     {{65536, 65, 4}, false},   {{65536, 3, 0}, false},
      {{65536, 3, 65}, false},    {{0xFFFFFFFFu, 3, 4}, false},
  };
  for (const auto& c : cases) {
    auto checked = check_kdf_params(c.params);
    EXPECT_EQ(checked.has_value(), c.ok) << c.params.memory_kib << "/" << c.params.passes << "/" << c.params.lanes;
    if (!checked) {
      EXPECT_EQ(checked.error(), "archive header has invalid key-derivation parameters");
    }
  }
}

TEST(EncryptionSection, EncodesLittleEndianAndDecodesBack) {
  EncryptionSection section;
  // 0x00010000 has its one nonzero byte off centre: little-endian gives 00 00 01 00, while
  // big-endian would give 00 01 00 00 and miss expected_start.
  section.kdf = {0x00010000, 3, 4};
  section.salt = test_salt();
  for (std::size_t i = 0; i < section.nonce_prefix.size(); ++i) section.nonce_prefix[i] = static_cast<std::uint8_t>(0xF0 - i);
  auto bytes = encode_encryption_section(section);
  ASSERT_EQ(bytes.size(), 47u);
  const std::uint8_t expected_start[12] = {0x00, 0x00, 0x01, 0x00, 3, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(expected_start), std::end(expected_start), bytes.begin()));
  EXPECT_EQ(bytes[12], section.salt[0]);
  EXPECT_EQ(bytes[28], section.nonce_prefix[0]);
  EXPECT_EQ(bytes[46], section.nonce_prefix[18]);
  EXPECT_EQ(decode_encryption_section(bytes), section);
}

TEST(EncryptionSection, NonceIsPrefixBigEndianCounterAndFlag) {
  NoncePrefix prefix{};
  prefix.fill(0xAB);
  // Four different counter bytes show the byte order; a little-endian counter would put 4 at index
  // 19.
  Nonce nonce = chunk_nonce(prefix, 0x01020304u, true);
  EXPECT_TRUE(std::all_of(nonce.begin(), nonce.begin() + 19, [](auto b) { return b == 0xAB; }));
  EXPECT_EQ(nonce[19], 1);
  EXPECT_EQ(nonce[20], 2);
  EXPECT_EQ(nonce[21], 3);
  EXPECT_EQ(nonce[22], 4);
  EXPECT_EQ(nonce[23], 1);
  EXPECT_EQ(chunk_nonce(prefix, 0, false)[23], 0);
}

}  // namespace
}  // namespace quobra
