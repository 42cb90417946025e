#pragma once
// Recognising the sound banks of the maker's instrument products (Orsolent
// sound banks, Tresolo impulse libraries) by their signature and readable
// header line, so that opening one as an archive says which program imports
// it. The encrypted content after the header is never read.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/command_error.h"

namespace quobra {

enum class SoundBankKind : std::uint8_t { Orsolent = 0, Tresolo = 1 };

// The default record (empty texts, no legal text or cover, zero counts, kind
// Orsolent) is what callers describe when reading fails.
struct SoundBankInfo {
  std::string name;
  std::string author;
  std::string description;
  std::string owner;
  std::optional<std::string> legal;
  std::optional<std::vector<std::uint8_t>> cover;
  std::uint64_t count = 0;  // patches
  std::uint64_t pack_version = 0;
  SoundBankKind kind = SoundBankKind::Orsolent;
};

// "Orsolent soundbank" / "Tresolo library".
std::string_view sound_bank_kind_word(SoundBankKind kind);
// "Orsolent" / "Tresolo".
std::string_view sound_bank_product_word(SoundBankKind kind);

// The kind named by the first 8 bytes, if they are a signature.
std::optional<SoundBankKind> sound_bank_kind_of(std::span<const std::uint8_t> first_bytes);

// The fields of a header line (the bytes after the signature, without the
// LF). Never fails: invalid UTF-8 reads with U+FFFD, missing keys as defaults.
SoundBankInfo parse_sound_bank_header(SoundBankKind kind, std::string_view header_bytes);

// A named pipe or a folder fails to open, never waited on. Fatal "Cannot
// open '{}': {}", "Cannot read '{}': {}"; Damaged
// "Not a Orsolent soundbank or a Tresolo library." and
// "This {} has no readable header.".
std::expected<SoundBankInfo, CommandError> read_sound_bank_info(const std::string& path);

// "This is a Orsolent soundbank, not a Quobra archive (N patches, by X). ..."
std::string describe_sound_bank_not_archive(const SoundBankInfo& info);

}  // namespace quobra
