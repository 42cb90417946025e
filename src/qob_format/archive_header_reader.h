#pragma once
// Reading a native archive's header: the inverse of encode_archive_header()
// (archive_header_writer.h), with the checks a reader owes outside bytes.
// Plain functions over bytes: what else the file may be (a package, a sound
// bank), the statement's question and the decryption belong to the archive
// opening, which reads the header through these.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/command_error.h"
#include "qob_format/archive_format.h"
#include "util/byte_stream.h"

namespace quobra {

struct DecodedArchiveHeader {
  ArchiveHeader header;
  std::uint8_t version = 0;
  // The complete header as read; an encrypted payload is bound to it.
  std::vector<std::uint8_t> bytes;
};

// The key-derivation limits belong to the encryption layer, which sits above
// this one: the reader asks the caller's check, in the header's order (before
// the later sections are read), and refuses with its text as damage.
using KdfCheck = std::expected<void, std::string> (*)(std::uint32_t memory_kib, std::uint32_t passes,
                                                      std::uint32_t lanes);

// The 12 fixed bytes; fewer: Damaged "'<name>' is not a valid .qob archive
// (file too short).". `shown_name` is the file's name as messages show it.
std::expected<std::array<std::uint8_t, kFixedHeaderSize>, CommandError> read_fixed_header(ByteReader& in,
                                                                                            std::string_view shown_name);

// The header from its fixed bytes and the sections read from `rest`, which
// is left at the payload's first byte. Checks the signature, version, flags,
// engine and every section's limits (a cover must be a JPEG or PNG picture);
// every refusal is a finished message.
std::expected<DecodedArchiveHeader, CommandError> read_archive_header(
    std::span<const std::uint8_t, kFixedHeaderSize> fixed, ByteReader& rest, std::string_view shown_name,
    KdfCheck check_kdf = nullptr);

// Both steps over a header at the start of `bytes`; what follows it is not
// looked at.
std::expected<DecodedArchiveHeader, CommandError> decode_archive_header(std::span<const std::uint8_t> bytes,
                                                                        std::string_view shown_name,
                                                                        KdfCheck check_kdf = nullptr);

}  // namespace quobra
