#include "package/package_cipher.h"

#include <sodium.h>

#include <algorithm>

#include "package/package_format.h"

namespace quobra {
namespace {

// Wipes the hash state (which holds password bytes) when it goes out of scope.
struct Sha256State {
  crypto_hash_sha256_state state;
  Sha256State() { crypto_hash_sha256_init(&state); }
  ~Sha256State() { sodium_memzero(&state, sizeof state); }
  Sha256State(const Sha256State&) = delete;
  Sha256State& operator=(const Sha256State&) = delete;
  void update(std::span<const std::uint8_t> bytes) { crypto_hash_sha256_update(&state, bytes.data(), bytes.size()); }
  void finish(std::uint8_t* out) { crypto_hash_sha256_final(&state, out); }
};

}  // namespace

SecretBytes derive_package_keys(std::span<const std::uint8_t> password, std::span<const std::uint8_t, 16> salt) {
  SecretBytes h(32);
  {
    Sha256State first;
    first.update(salt);
    first.update(password);
    first.finish(h.data());
  }
  for (std::uint32_t round = 1; round < kPackageKeyRounds; ++round) {
    Sha256State next;
    next.update(h.bytes());
    next.update(salt);
    next.update(password);
    next.finish(h.data());
  }
  SecretBytes block(kPackageKeyBlockBytes);
  static constexpr std::uint8_t kEnc[3] = {'e', 'n', 'c'};
  static constexpr std::uint8_t kMac[3] = {'m', 'a', 'c'};
  Sha256State enc;
  enc.update(h.bytes());
  enc.update(kEnc);
  enc.finish(block.data());
  Sha256State mac;
  mac.update(h.bytes());
  mac.update(kMac);
  mac.finish(block.data() + 32);
  return block;
}

void package_keystream_xor(const SecretBytes& key_block, std::span<const std::uint8_t, 16> nonce,
                           std::span<std::uint8_t> data) {
  std::uint8_t input[56];
  std::uint8_t stream[32];
  std::copy_n(key_block.data(), 32, input);
  std::copy(nonce.begin(), nonce.end(), input + 32);
  for (std::uint64_t block = 0; block * 32 < data.size(); ++block) {
    for (int i = 0; i < 8; ++i) input[48 + i] = static_cast<std::uint8_t>(block >> (8 * i));
    crypto_hash_sha256(stream, input, sizeof input);
    std::size_t begin = block * 32;
    std::size_t end = std::min<std::size_t>(data.size(), begin + 32);
    for (std::size_t k = begin; k < end; ++k) data[k] ^= stream[k - begin];
  }
  sodium_memzero(input, sizeof input);
  sodium_memzero(stream, sizeof stream);
}

PackageTag compute_package_tag(const SecretBytes& key_block, std::span<const std::uint8_t> header_text,
                               std::span<const std::uint8_t> body) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key_block.data() + 32, 32);
  crypto_auth_hmacsha256_update(&state, header_text.data(), header_text.size());
  crypto_auth_hmacsha256_update(&state, body.data(), body.size());
  PackageTag tag;
  crypto_auth_hmacsha256_final(&state, tag.data());
  sodium_memzero(&state, sizeof state);
  return tag;
}

bool package_tags_equal(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b) {
  return sodium_memcmp(a.data(), b.data(), 32) == 0;
}

std::optional<std::string_view> package_cover_type(std::span<const std::uint8_t> picture) {
  static constexpr std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (picture.size() < 3) return std::nullopt;
  if (picture[0] == 0xFF && picture[1] == 0xD8 && picture[2] == 0xFF) return "image/jpeg";
  if (picture.size() >= 8 && std::equal(kPng, kPng + 8, picture.begin())) return "image/png";
  return std::nullopt;
}

}  // namespace quobra
