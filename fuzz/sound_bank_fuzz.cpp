// Sound-bank recognition on arbitrary bytes: the signature, the header line
// (any bytes, invalid UTF-8 included) and the notice built from it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "soundbank/sound_bank_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto kind = quobra::sound_bank_kind_of(bytes).value_or(size > 0 && (data[0] & 1) ? quobra::SoundBankKind::Tresolo
                                                                                     : quobra::SoundBankKind::Orsolent);
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (const void* lf = std::memchr(data, '\n', size)) line = line.substr(0, static_cast<const std::uint8_t*>(lf) - data);
  quobra::SoundBankInfo info = quobra::parse_sound_bank_header(kind, line.substr(std::min<std::size_t>(8, line.size())));
  (void)quobra::describe_sound_bank_not_archive(info);
  return 0;
}
