#include "crypto/key_derivation.h"

#include <argon2.h>

#include <cctype>
#include <cstddef>
#include <cstdint>

#include <fmt/format.h>

#include "util/secret_memory.h"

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

// The derivation's working memory (memory_kib KiB of blocks computed from the
// password) is secret memory: out of core dumps, wiped before it is freed.
int allocate_working_memory(std::uint8_t** memory, std::size_t bytes) {
  *memory = static_cast<std::uint8_t*>(allocate_secret_memory(bytes));
  return *memory != nullptr ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}

void free_working_memory(std::uint8_t* memory, std::size_t bytes) { free_secret_memory(memory, bytes); }

}  // namespace

std::expected<SecretBytes, std::string> derive_key_argon2id(std::span<const std::uint8_t> password,
                                                            std::span<const std::uint8_t, kSaltSize> salt,
                                                            const KdfParams& params) {
  if (std::string fault = parameter_fault(params); !fault.empty())
    return std::unexpected(fmt::format("invalid key-derivation parameters: {}", fault));
  if (password.size() > ARGON2_MAX_PWD_LENGTH)
    return std::unexpected(fmt::format("key derivation failed: {}", fault_text(ARGON2_PWD_TOO_LONG)));
  SecretBytes key(kKeySize);
  argon2_context context{};
  context.out = key.data();
  context.outlen = static_cast<std::uint32_t>(key.size());
  // The library only reads the password: nothing asks it to clear it.
  context.pwd = const_cast<std::uint8_t*>(password.data());
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.t_cost = params.passes;
  context.m_cost = params.memory_kib;
  context.lanes = params.lanes;
  context.threads = params.lanes;
  context.version = ARGON2_VERSION_13;
  context.allocate_cbk = allocate_working_memory;
  context.free_cbk = free_working_memory;
  context.flags = ARGON2_DEFAULT_FLAGS;
  int rc = argon2_ctx(&context, Argon2_id);
  if (rc != ARGON2_OK) return std::unexpected(fmt::format("key derivation failed: {}", fault_text(rc)));
  return key;
}

}  // namespace quobra
