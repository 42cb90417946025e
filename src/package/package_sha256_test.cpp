// The package's SHA-256 and HMAC against libsodium's, on both the
// processor's instructions and the portable rounds, across the lengths where
// padding changes (around 55, 56 and 64 bytes) and pieces cut anywhere.

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>
#include <vector>

#include "package/package_sha256.h"

namespace quobra {
namespace {

using Digest = std::array<std::uint8_t, 32>;

// The generator is passed by reference, so successive calls give different bytes.
std::vector<std::uint8_t> random_bytes(std::size_t n, std::mt19937& random) {
  std::vector<std::uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Hashes in pieces of the given size, as the keystream and the tag do.
Digest ours(const std::vector<std::uint8_t>& data, std::size_t piece) {
  // `piece` must not be 0, or the loop would not advance. Empty data makes no update() call at
  // all, which tests finish() on a fresh object.
  PackageSha256 sha;
  for (std::size_t at = 0; at < data.size(); at += piece)
    sha.update(std::span(data).subspan(at, std::min(piece, data.size() - at)));
  Digest out;
  sha.finish(out);
  return out;
}

class PackageSha256Paths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { PackageSha256::force_portable_for_tests(GetParam()); }
  // The switch outlives the test, so it is put back for whatever runs next in the process.
  void TearDown() override { PackageSha256::force_portable_for_tests(false); }
};

TEST_P(PackageSha256Paths, AgreesWithLibsodium) {
  // libsodium returns 1 when it was already initialised, and only a negative value is a failure.
  ASSERT_GE(sodium_init(), 0);
  // A fixed seed gives the same bytes on every run, so a failing size can be repeated.
  std::mt19937 random(5);
  std::vector<std::size_t> sizes;
  // Up to 130 covers every rest length after no block and after one, and the first few after two.
  for (std::size_t n = 0; n <= 130; ++n) sizes.push_back(n);
  sizes.insert(sizes.end(), {1000, 65536 + 7, 1 << 20});
  for (std::size_t size : sizes) {
    const auto data = random_bytes(size, random);
    Digest expected;
    crypto_hash_sha256(expected.data(), data.data(), data.size());
    // Pieces of 7 straddle block ends, 64 bypasses the buffer, 100 mixes both, and size + 1 gives
    // the data in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100}, data.size() + 1})
      ASSERT_EQ(ours(data, piece), expected) << "size " << size << ", pieces of " << piece;
  }
}

TEST_P(PackageSha256Paths, HmacAgreesWithLibsodium) {
  ASSERT_GE(sodium_init(), 0);
  std::mt19937 random(6);
  for (std::size_t size : {0u, 1u, 55u, 56u, 64u, 65u, 300000u}) {
    const auto key = random_bytes(32, random);
    const auto data = random_bytes(size, random);
    Digest expected, got;
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, data.data(), data.size());
    crypto_auth_hmacsha256_final(&state, expected.data());
    PackageHmacSha256 hmac(key);
    // An uneven cut: size 1 gives an empty first piece, and 300000 leaves 32 bytes buffered before
    // the second.
    hmac.update(std::span(data).first(size / 3));
    hmac.update(std::span(data).subspan(size / 3));
    hmac.finish(got);
    EXPECT_EQ(got, expected) << "size " << size;
  }
}

// False comes first and is named "Processor"; without SHA instructions that run takes the portable
// rounds as well.
INSTANTIATE_TEST_SUITE_P(Both, PackageSha256Paths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param_info) { return param_info.param ? "Portable" : "Processor"; });

}  // namespace
}  // namespace quobra
