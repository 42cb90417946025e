#include "crypto/key_derivation.h"

#include <argon2.h>

#include <cctype>

#include <fmt/format.h>

namespace quobra {
namespace {

// The fault words of the reference library, in lower case to fit in a sentence.
std::string fault_text(int code) {
  std::string text = argon2_error_message(code);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string parameter_fault(const KdfParams& params) {
  if (params.memory_kib < 8 || params.memory_kib < 8 * std::uint64_t{params.lanes}) return "memory cost is too small";
  if (params.passes == 0) return "time cost is too small";
  if (params.lanes == 0) return "not enough threads";
  if (params.lanes >= (1u << 24)) return "too many threads";
  return {};
}

}  // namespace

std::expected<SecretBytes, std::string> derive_key_argon2id(std::span<const std::uint8_t> password,
                                                            std::span<const std::uint8_t, kSaltSize> salt,
                                                            const KdfParams& params) {
  if (std::string fault = parameter_fault(params); !fault.empty())
    return std::unexpected(fmt::format("invalid key-derivation parameters: {}", fault));
  if (password.size() > ARGON2_MAX_PWD_LENGTH)
    return std::unexpected(fmt::format("key derivation failed: {}", fault_text(ARGON2_PWD_TOO_LONG)));
  SecretBytes key(kKeySize);
  int rc = argon2id_hash_raw(params.passes, params.memory_kib, params.lanes, password.data(), password.size(),
                             salt.data(), salt.size(), key.data(), key.size());
  if (rc != ARGON2_OK) return std::unexpected(fmt::format("key derivation failed: {}", fault_text(rc)));
  return key;
}

}  // namespace quobra
