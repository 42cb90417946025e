#include "soundbank/sound_bank_info.h"

#include <fmt/format.h>

#include "util/text_trim.h"

namespace quobra {

std::expected<SoundBankInfo, std::string> read_sound_bank_info(std::string_view) {
  return std::unexpected(std::string("sound-bank headers are not read yet"));
}

std::string describe_sound_bank_not_archive(const SoundBankInfo& info) {
  bool reverb = info.kind == SoundBankKind::ReverbLibrary;
  std::string text = fmt::format("This is a {}, not a Quobra archive ({} patch{}",
                                 reverb ? "Tresolo library" : "Orsolent soundbank", info.count,
                                 info.count == 1 ? "" : "es");
  std::string_view author = trim_whitespace(info.author);
  if (!author.empty()) text += fmt::format(", by {}", author);
  text += fmt::format("). Its sounds are encrypted; open it in {} to import them.",
                      reverb ? "Tresolo" : "Orsolent");
  return text;
}

}  // namespace quobra
