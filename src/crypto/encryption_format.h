#pragma once
// The byte layout of the encryption layer: the 47-byte encryption section of
// the archive header and the chunk stream that follows the header of an
// encrypted archive. doc/encryption_format.md describes the same in prose.
//
// Chunk stream: chunks of [u32 big-endian ciphertext length L][L bytes], where
// L = plaintext length + 16 (the Poly1305 tag). Every chunk but the last holds
// exactly kChunkPlainSize plaintext bytes; the last holds 0..kChunkPlainSize
// and is the only one sealed with the last flag. Nothing follows it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "qob_format/archive_format.h"

namespace quobra {

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNoncePrefixSize = 19;
inline constexpr std::size_t kNonceSize = 24;  // prefix, u32 BE counter, last flag
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kChunkPlainSize = 65536;
inline constexpr std::uint32_t kMinChunkCipherSize = kTagSize;
inline constexpr std::uint32_t kMaxChunkCipherSize = kChunkPlainSize + kTagSize;  // 65,552
inline constexpr std::uint32_t kLastCounter = 0xFFFFFFFFu;  // no chunk may use it but as the last
// kEncryptionSectionSize (47) comes with the rest of the header layout.
static_assert(kEncryptionSectionSize == 12 + kSaltSize + kNoncePrefixSize);

// Argon2id cost of a new archive: 64 MiB, 3 passes, 4 lanes.
struct KdfParams {
  std::uint32_t memory_kib = 65536;
  std::uint32_t passes = 3;
  std::uint32_t lanes = 4;
  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};
inline constexpr KdfParams kNewArchiveKdf{};

// Limits a reader puts on the parameters of an archive's header, so a hostile
// header cannot ask for more than 1 GiB or 64 threads.
inline constexpr std::uint32_t kMaxKdfLanes = 64;
inline constexpr std::uint32_t kMaxKdfPasses = 64;
inline constexpr std::uint32_t kMaxKdfMemoryKib = 1048576;

using Salt = std::array<std::uint8_t, kSaltSize>;
using NoncePrefix = std::array<std::uint8_t, kNoncePrefixSize>;
using Nonce = std::array<std::uint8_t, kNonceSize>;

// The encryption section of the header: u32 LE memory KiB, u32 LE passes,
// u32 LE lanes, 16-byte salt, 19-byte nonce prefix.
struct EncryptionSection {
  KdfParams kdf;
  Salt salt{};
  NoncePrefix nonce_prefix{};
  friend bool operator==(const EncryptionSection&, const EncryptionSection&) = default;
};

std::array<std::uint8_t, kEncryptionSectionSize> encode_encryption_section(const EncryptionSection& section);
EncryptionSection decode_encryption_section(std::span<const std::uint8_t, kEncryptionSectionSize> bytes);

// The header limits: 1 <= lanes <= 64, 1 <= passes <= 64 and
// 8 * lanes <= memory_kib <= 1 GiB. Fails with
// "archive header has invalid key-derivation parameters".
std::expected<void, std::string> check_kdf_params(const KdfParams& params);

// Nonce of chunk `counter`: the prefix, the counter as u32 big-endian, then 1
// for the last chunk and 0 otherwise.
Nonce chunk_nonce(const NoncePrefix& prefix, std::uint32_t counter, bool last);

inline void put_u32_be(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}
inline std::uint32_t get_u32_be(const std::uint8_t* in) {
  return (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
         std::uint32_t{in[3]};
}

}  // namespace quobra
