/*
 * Joins password-based key derivation to the chunk encryption layer. A new archive takes its salt,
 * nonce prefix and cost from new_encryption_section; both start functions then derive the key from
 * the section they are given, so sealing and opening agree only when password, section and header
 * bytes are the same.
 */
#include "crypto/archive_encryption.h"

#include <cstdio>

#include "crypto/key_derivation.h"
#include "crypto/random_source.h"
#include "i18n/translate.h"
#include "util/stdout_text.h"

namespace quobra {
namespace {

// Results are dropped on purpose: a console that cannot be written to does not stop the command.
void notice(const std::string& text) {
  (void)write_stdout_text(text);
  (void)flush_stdout_text();
}

std::expected<SecretBytes, CommandError> derive(const SecretString& password, const EncryptionSection& section) {
  auto key = derive_key_argon2id(password.bytes(), section.salt, section.kdf);
  if (!key) return command_fail(CommandErrorKind::Fatal, key.error());
  return std::move(*key);
}

}  // namespace

std::expected<EncryptionSection, CommandError> new_encryption_section() {
  EncryptionSection section;
  section.kdf = kNewArchiveKdf;
  // Returns at the first failure, so a half-filled section never reaches the caller.
  if (auto salt = fill_random(section.salt); !salt) return std::unexpected(salt.error());
  if (auto prefix = fill_random(section.nonce_prefix); !prefix) return std::unexpected(prefix.error());
  return section;
}

std::expected<std::unique_ptr<EncryptingWriter>, CommandError> start_archive_encryption(
    ByteWriter& output, const SecretString& password, const EncryptionSection& section,
    std::span<const std::uint8_t> header_bytes, bool quiet) {
  // Integer division: 65536 KiB prints as 64, and a cost under 1024 KiB would print as 0.
  if (!quiet)
    notice(tr("Deriving encryption key (Argon2id, {} MiB)...\n", section.kdf.memory_kib / 1024));
  auto key = derive(password, section);
  if (!key) return std::unexpected(key.error());
  auto writer = std::make_unique<EncryptingWriter>(
      output, std::span<const std::uint8_t, kKeySize>(key->data(), kKeySize), section.nonce_prefix, header_bytes);
  return writer;  // the local key is wiped as it goes out of scope
}

std::expected<std::unique_ptr<DecryptingReader>, CommandError> start_archive_decryption(
    ByteReader& input, const SecretString& password, const EncryptionSection& section,
    std::span<const std::uint8_t> header_bytes, bool quiet) {
  if (!quiet) notice(tr("Deriving decryption key (Argon2id)...\n"));
  // A wrong password still derives a key here; the mismatch shows at the reader's first read.
  auto key = derive(password, section);
  if (!key) return std::unexpected(key.error());
  return std::make_unique<DecryptingReader>(
      input, std::span<const std::uint8_t, kKeySize>(key->data(), kKeySize), section.nonce_prefix, header_bytes);
}

}  // namespace quobra
