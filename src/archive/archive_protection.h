#pragma once
// The protection of a new archive: its password (or none), the fresh salt and
// nonce prefix, the legal statement it will carry, and the encrypting sink
// that seals everything after the header, entry names included. Used by the
// add command; the delete command rewrites an archive with the same pieces.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "crypto/encryption_format.h"
#include "crypto/password_source.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "qob_archive/archive_reader.h"
#include "qob_format/archive_format.h"
#include "split/archive_sink.h"
#include "util/secret_string.h"

namespace quobra {

struct NewArchiveProtection {
  std::optional<SecretString> password;  // absent: the archive is not encrypted
  EncryptionSection encryption;          // drawn for every archive, written only when encrypted
  std::optional<std::string> legal_text;
};

// In this order: the password for the job's request (asked, read or
// generated; too short is a Password error), the 16-byte salt and then the
// 19-byte nonce prefix (Fatal when the random source fails), the legal
// statement trimmed and normalised (Usage when too long). `kdf` is the cost
// written into the header; new archives use kNewArchiveKdf.
std::expected<NewArchiveProtection, CommandError> prepare_protection(
    const JobOptions& options, const KdfParams& kdf = kNewArchiveKdf,
    PasswordConsole& console = system_console());

// The protection of an archive rewritten from `reader` (the delete command):
// the same password when it was encrypted, the same legal statement, and a
// fresh salt and nonce prefix at the cost of a new archive. Fatal when the
// random source fails.
std::expected<NewArchiveProtection, CommandError> protection_for_rewrite(const ArchiveReader& reader);

// Copies the encryption fields and the legal statement into the header.
void apply_protection(const NewArchiveProtection& protection, ArchiveHeader& header);

// The sink over `output`, into which the header bytes have already been
// written: `output` itself without a password; with one, the key is derived
// (printing "Deriving encryption key (Argon2id, 64 MiB)..." unless quiet; a
// failure is Fatal with its text) and the encrypting writer seals what
// follows with `header_bytes` as associated data. The key is wiped once the
// writer holds its own copy.
std::expected<std::unique_ptr<ArchiveSink>, CommandError> make_archive_sink(
    std::unique_ptr<CountedOutput> output, const NewArchiveProtection& protection,
    std::span<const std::uint8_t> header_bytes, bool quiet);

}  // namespace quobra
