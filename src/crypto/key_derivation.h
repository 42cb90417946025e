#pragma once
// Argon2id (version 19, 32-byte output, no secret, no associated data) with as
// many lanes as the header names; each lane runs on its own thread.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "crypto/encryption_format.h"
#include "util/secret_string.h"

namespace quobra {

// Derives the 32-byte archive key. Parameter faults are checked first, in the
// order memory, passes, lanes, and reported as
// "invalid key-derivation parameters: {}"; a failure of the derivation itself
// as "key derivation failed: {}". Callers turn the text into a Fatal error.
// Needs params.memory_kib KiB of memory for the duration of the call.
std::expected<SecretBytes, std::string> derive_key_argon2id(std::span<const std::uint8_t> password,
                                                            std::span<const std::uint8_t, kSaltSize> salt,
                                                            const KdfParams& params);

}  // namespace quobra
