/*
 * Reads the opening line of a sound bank file and turns it into a SoundBankInfo, from which the
 * notice for the user is built. read_sound_bank_info collects bytes up to the first LF,
 * sound_bank_kind_of checks the signature at their start, and parse_sound_bank_header reads what
 * follows it as JSON fields. Open and read failures are Fatal, wrong content is Damaged, and
 * unreadable fields only fall back to defaults.
 */
#include "soundbank/sound_bank_info.h"

#include <cstring>

#include <fmt/format.h>

#include "package/base64.h"
#include "package/json_field.h"
#include "soundbank/sound_bank_format.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/unicode_trim.h"

namespace quobra {
namespace {

// The cap on bytes gathered while looking for the LF, so that a large file without one is not read
// whole into memory. It is tested between pieces, so the last piece may carry the line a little
// past it.
constexpr std::size_t kMaxHeaderLine = 8388608;
constexpr std::size_t kReadPiece = 8192;

std::unexpected<CommandError> damaged(std::string message) {
  return command_fail(CommandErrorKind::Damaged, std::move(message));
}

}  // namespace

std::string_view sound_bank_kind_word(SoundBankKind kind) {
  return kind == SoundBankKind::Tresolo ? "Tresolo library" : "Orsolent soundbank";
}

std::string_view sound_bank_product_word(SoundBankKind kind) {
  return kind == SoundBankKind::Tresolo ? "Tresolo" : "Orsolent";
}

std::optional<SoundBankKind> sound_bank_kind_of(std::span<const std::uint8_t> first_bytes) {
  // Both signatures are 8 bytes long, so this check keeps memcmp inside the span.
  if (first_bytes.size() < 8) return std::nullopt;
  if (std::memcmp(first_bytes.data(), kOrsolentSignature.data(), 8) == 0) return SoundBankKind::Orsolent;
  if (std::memcmp(first_bytes.data(), kTresoloSignature.data(), 8) == 0) return SoundBankKind::Tresolo;
  return std::nullopt;
}

SoundBankInfo parse_sound_bank_header(SoundBankKind kind, std::string_view header_bytes) {
  const std::string header = display_text(header_bytes);
  // Takes a count written as a number or as a string; a missing key, or text that is not an
  // unsigned decimal such as -3 or 2.5, gives 0.
  auto number = [&](std::string_view key) -> std::uint64_t {
    auto text = read_json_field(header, key);
    return text ? parse_unsigned_decimal(*text).value_or(0) : 0;
  };
  SoundBankInfo info;
  info.kind = kind;
  info.name = read_json_field(header, "name").value_or(std::string(sound_bank_kind_word(kind)));
  info.author = read_json_field(header, "author").value_or("");
  info.description = read_json_field(header, "description").value_or("");
  info.owner = read_json_field(header, "owner").value_or("Users");
  info.legal = read_json_field(header, "legal");
  // A cover that does not decode leaves the field empty rather than failing the header.
  if (auto cover = read_json_field(header, "cover")) info.cover = base64_decode(*cover, Base64Leniency::LineBreaks);
  info.count = number("count");
  info.pack_version = number("packVersion");
  return info;
}

std::expected<SoundBankInfo, CommandError> read_sound_bank_info(const std::string& path) {
  const std::string shown = display_text(path);
  auto file = open_for_probing(path);
  if (!file) return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot open '{}': {}", shown, file.error().message()));
  FdReader reader(file->get());
  std::string line;
  std::vector<std::uint8_t> piece(kReadPiece);
  bool found_lf = false;
  while (!found_lf && line.size() < kMaxHeaderLine) {
    auto got = reader.read(piece);
    if (!got) return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot read '{}': {}", shown, got.error().message()));
    if (*got == 0) break;
    const char* bytes = reinterpret_cast<const char*>(piece.data());
    const void* lf = std::memchr(bytes, '\n', *got);
    // Whatever follows the LF in this piece is dropped, so the line holds neither the LF nor
    // content after it.
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : *got;
    line.append(bytes, take);
    found_lf = lf != nullptr;
  }
  // Tested before the missing LF, so a file of another type is reported as such even when it has
  // no line end.
  auto kind = sound_bank_kind_of(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
  if (!kind) return damaged("Not a Orsolent soundbank or a Tresolo library.");
  if (!found_lf) return damaged(fmt::format("This {} has no readable header.", sound_bank_kind_word(*kind)));
  // A recognised kind means at least 8 bytes are there, so substr cannot throw.
  return parse_sound_bank_header(*kind, std::string_view(line).substr(8));
}

std::string describe_sound_bank_not_archive(const SoundBankInfo& info) {
  std::string text = fmt::format("This is a {}, not a Quobra archive ({} patch{}", sound_bank_kind_word(info.kind),
                                 info.count, info.count == 1 ? "" : "es");
  // Trimmed first, so that an author of blanks only drops the ", by" part.
  std::string_view author = trim_unicode_space(info.author);
  // The author comes from the file: shown without its control characters.
  if (!author.empty()) text += fmt::format(", by {}", terminal_safe_text(author));
  text += fmt::format("). Its sounds are encrypted; open it in {} to import them.", sound_bank_product_word(info.kind));
  return text;
}

}  // namespace quobra
