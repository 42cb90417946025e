/*
 * Packs and unpacks the 47-byte encryption section, checks key-derivation costs against the header
 * limits, and builds the nonce of a chunk. Decoding accepts whatever numbers the bytes hold, so
 * limits apply only where check_kdf_params() is run on the result. Integers in the section are
 * little-endian, while the counter in the nonce is big-endian.
 */
#include "crypto/encryption_format.h"

#include <algorithm>
#include <vector>

#include "util/le_bytes.h"

namespace quobra {

std::array<std::uint8_t, kEncryptionSectionSize> encode_encryption_section(const EncryptionSection& section) {
  std::vector<std::uint8_t> kdf;
  put_le<std::uint32_t>(kdf, section.kdf.memory_kib);
  put_le<std::uint32_t>(kdf, section.kdf.passes);
  put_le<std::uint32_t>(kdf, section.kdf.lanes);
  std::array<std::uint8_t, kEncryptionSectionSize> out{};
  std::copy(kdf.begin(), kdf.end(), out.begin());
  std::copy(section.salt.begin(), section.salt.end(), out.begin() + 12);
  // The three parts start at 0, 12 and 28, and 28 + 19 fills the 47 bytes exactly.
  // decode_encryption_section() reads from the same places, so both must change together.
  std::copy(section.nonce_prefix.begin(), section.nonce_prefix.end(), out.begin() + 12 + kSaltSize);
  return out;
}

EncryptionSection decode_encryption_section(std::span<const std::uint8_t, kEncryptionSectionSize> bytes) {
  EncryptionSection section;
  section.kdf.memory_kib = get_le<std::uint32_t>(bytes, 0);
  section.kdf.passes = get_le<std::uint32_t>(bytes, 4);
  section.kdf.lanes = get_le<std::uint32_t>(bytes, 8);
  std::copy_n(bytes.begin() + 12, kSaltSize, section.salt.begin());
  std::copy_n(bytes.begin() + 12 + kSaltSize, kNoncePrefixSize, section.nonce_prefix.begin());
  return section;
}

std::expected<void, std::string> check_kdf_params(const KdfParams& params) {
  const bool lanes_ok = params.lanes >= 1 && params.lanes <= kMaxKdfLanes;
  const bool passes_ok = params.passes >= 1 && params.passes <= kMaxKdfPasses;
  // lanes is at most 64 here, so 8 * lanes cannot overflow.
  const bool memory_ok = lanes_ok && params.memory_kib >= 8 * params.lanes &&
                         params.memory_kib <= kMaxKdfMemoryKib;
  if (lanes_ok && passes_ok && memory_ok) return {};
  return std::unexpected(std::string("archive header has invalid key-derivation parameters"));
}

Nonce chunk_nonce(const NoncePrefix& prefix, std::uint32_t counter, bool last) {
  Nonce nonce{};
  std::copy(prefix.begin(), prefix.end(), nonce.begin());
  // Bytes 19 to 22 take the counter, leaving byte 23 for the flag, so a last and a non-last chunk
  // with the same counter still get different nonces.
  put_u32_be(nonce.data() + kNoncePrefixSize, counter);
  nonce[kNonceSize - 1] = last ? 1 : 0;
  return nonce;
}

}  // namespace quobra
