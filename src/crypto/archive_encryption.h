#pragma once
// What the add, delete and reading commands need to put the encryption layer
// into their stacks: fresh header values for a new archive, and the key
// derivation plus writer or reader in one step, with the key wiped as soon as
// the writer or reader holds its own copy.

#include <expected>
#include <memory>
#include <span>

#include "crypto/decrypting_reader.h"
#include "crypto/encrypting_writer.h"
#include "crypto/encryption_format.h"
#include "job/command_error.h"
#include "util/secret_string.h"

namespace quobra {

// A fresh salt and then a fresh nonce prefix, with the cost of a new archive.
// Fatal when the random source fails.
std::expected<EncryptionSection, CommandError> new_encryption_section();

// Derives the key for `section` and returns the writer that seals everything
// written to `output` after the header. `output` must outlive the writer;
// `header_bytes` is the complete header as written. Unless quiet, prints
// "Deriving encryption key (Argon2id, 64 MiB)..." first. A derivation failure
// is Fatal with its text.
std::expected<std::unique_ptr<EncryptingWriter>, CommandError> start_archive_encryption(
    ByteWriter& output, const SecretString& password, const EncryptionSection& section,
    std::span<const std::uint8_t> header_bytes, bool quiet);

// The same for reading: prints "Deriving decryption key (Argon2id)..." unless
// quiet, and returns the reader that opens the chunks of `input`.
std::expected<std::unique_ptr<DecryptingReader>, CommandError> start_archive_decryption(
    ByteReader& input, const SecretString& password, const EncryptionSection& section,
    std::span<const std::uint8_t> header_bytes, bool quiet);

}  // namespace quobra
