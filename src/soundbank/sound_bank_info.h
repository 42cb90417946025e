#pragma once
// Recognising the sound banks of the maker's instrument products, so that
// opening one as an archive says which program imports it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quobra {

enum class SoundBankKind : std::uint8_t { Synthesizer = 0, ReverbLibrary = 1 };

struct SoundBankInfo {
  SoundBankKind kind = SoundBankKind::Synthesizer;
  std::uint64_t count = 0;
  std::string author;
};

// Reads the JSON header of a bank ("QUOBRAX1") or a reverb library ("TRESOLO1").
std::expected<SoundBankInfo, std::string> read_sound_bank_info(std::string_view path);

// "This is a Orsolent soundbank, not a Quobra archive (N patches, by X). ..."
std::string describe_sound_bank_not_archive(const SoundBankInfo& info);

}  // namespace quobra
