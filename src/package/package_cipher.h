#pragma once
// The encryption of package bodies ("sha256-ctr"): keys from the password by
// 600,000 chained SHA-256 computations, a SHA-256 counter-mode keystream and
// an HMAC-SHA256 tag. Specific to packages; native archives use their own
// layer. Any thread may call these; nothing is shared.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "util/secret_string.h"

namespace quobra {

using PackageTag = std::array<std::uint8_t, 32>;

// Bytes 0..31 encrypt, bytes 32..63 authenticate. The block is wiped when dropped.
SecretBytes derive_package_keys(std::span<const std::uint8_t> password, std::span<const std::uint8_t, 16> salt);

// XORs data in place with the keystream of the block's encryption key and the
// nonce; the same call encrypts and decrypts.
void package_keystream_xor(const SecretBytes& key_block, std::span<const std::uint8_t, 16> nonce,
                           std::span<std::uint8_t> data);

// HMAC-SHA256 under the authentication key over the header text (without its
// LF) followed by the body as stored.
PackageTag compute_package_tag(const SecretBytes& key_block, std::span<const std::uint8_t> header_text,
                               std::span<const std::uint8_t> body);

// The keystream applied piece by piece, for bodies that are never held
// whole: pieces given in order continue where the last one ended, so any cut
// of a body gives the bytes package_keystream_xor gives on the whole. A large
// piece is shared among a few short-lived threads. Holds the encryption key,
// wiped when dropped; called from one thread.
class PackageKeystream {
 public:
  PackageKeystream(const SecretBytes& key_block, std::span<const std::uint8_t, 16> nonce);
  ~PackageKeystream();
  PackageKeystream(const PackageKeystream&) = delete;
  PackageKeystream& operator=(const PackageKeystream&) = delete;
  void apply(std::span<std::uint8_t> data);

 private:
  std::array<std::uint8_t, 56> input_{};  // key, nonce, room for the block number
  std::uint64_t offset_ = 0;              // body bytes done so far
};

// The tag of compute_package_tag over a body fed piece by piece. Holds the
// authentication key's state, wiped when dropped; one thread.
class PackageTagger {
 public:
  PackageTagger(const SecretBytes& key_block, std::span<const std::uint8_t> header_text);
  ~PackageTagger();
  PackageTagger(const PackageTagger&) = delete;
  PackageTagger& operator=(const PackageTagger&) = delete;
  void update(std::span<const std::uint8_t> body_piece);
  // Once only.
  PackageTag finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Comparison whose time does not depend on where the first difference lies.
bool package_tags_equal(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b);

// "image/jpeg" (FF D8 FF), "image/png" (the 8-byte PNG signature) or none.
std::optional<std::string_view> package_cover_type(std::span<const std::uint8_t> picture);

}  // namespace quobra
