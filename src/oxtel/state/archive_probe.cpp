/*
 * Reads just enough of the start of a file to say what it is, whether it needs a password, and
 * which legal statement or cover it carries. peek_archive_header walks the header in stored order
 * on a ByteReader and stops at the depth asked for; peek_archive_file opens a path and hands its
 * reader over. The probe, the legal statement and the cover each ask for the shallowest depth that
 * serves them. A file that is no native archive is not an error to the peek, so callers test
 * native before they rely on the flags.
 */
#include "oxtel/state/archive_probe.h"

#include <cstring>

#include <fmt/format.h>

#include "file_kind/file_kind.h"
#include "foreign/foreign_kind.h"
#include "package/package_info.h"
#include "qob_format/archive_format.h"
#include "soundbank/sound_bank_info.h"
#include "split/volume_reader.h"
#include "util/display_text.h"
#include "util/le_bytes.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

std::unexpected<CommandError> damaged(std::string message) {
  return command_fail(CommandErrorKind::Damaged, std::move(message));
}

// A length-prefixed section of 1..limit bytes.
std::expected<std::vector<std::uint8_t>, CommandError> read_section(ByteReader& input, std::uint32_t limit,
                                                                    std::string_view damaged_text) {
  std::uint8_t len[4];
  if (!input.read_exact(len)) return damaged("Archive header is truncated.");
  // The length is checked against the limit before the vector is made, so a header that claims
  // gigabytes costs no memory. The bytes 05 00 00 00 mean 5; a length of 0 is refused like one
  // above the limit, so a returned section is not empty.
  const std::uint32_t n = get_le<std::uint32_t>(len);
  if (n == 0 || n > limit) return damaged(std::string(damaged_text));
  std::vector<std::uint8_t> bytes(n);
  if (!input.read_exact(bytes)) return damaged("Archive header is truncated.");
  return bytes;
}

}  // namespace

std::expected<HeaderPeek, CommandError> peek_archive_header(ByteReader& input, std::string_view shown_path,
                                                            HeaderPeekDepth depth) {
  std::uint8_t fixed[kFixedHeaderSize];
  if (!input.read_exact(fixed))
    return damaged(fmt::format("'{}' is not a valid .qob archive (file too short).", display_text(shown_path)));
  HeaderPeek peek;
  // The head is filled in for foreign files too, because probe_archive_file sniffs it again to
  // tell a sound bank from a package.
  std::memcpy(peek.head, fixed, 8);
  peek.native = sniff_file_kind(fixed) == FileKind::NativeArchive;
  peek.flags = fixed[9];
  if (!peek.native || depth == HeaderPeekDepth::Flags) return peek;

  if (peek.flags & kFlagEncrypted) {
    // The section is read only to move the reader past it; without this the length of the
    // statement or the cover would be taken from the wrong bytes.
    std::uint8_t section[kEncryptionSectionSize];
    if (!input.read_exact(section)) return damaged("Archive header is truncated.");
  }
  if (peek.flags & kFlagLegal) {
    auto text = read_section(input, kMaxLegalLength, "The archive's legal statement is damaged.");
    if (!text) return std::unexpected(text.error());
    std::string statement(text->begin(), text->end());
    if (!is_valid_utf8(statement)) return damaged("The archive's legal statement is damaged.");
    peek.legal_text = std::move(statement);
  }
  if (depth == HeaderPeekDepth::Statement) return peek;
  if (peek.flags & kFlagCover) {
    auto cover = read_section(input, kMaxCoverLength, "The archive's cover is damaged.");
    if (!cover) return std::unexpected(cover.error());
    peek.cover = std::move(*cover);
  }
  return peek;
}

std::expected<HeaderPeek, CommandError> peek_archive_file(const std::string& path, HeaderPeekDepth depth) {
  auto volumes = VolumeReader::open(path);
  if (!volumes)
    return command_fail(CommandErrorKind::Fatal,
                        fmt::format("Cannot open '{}': {}", display_text(path), volumes.error().message()));
  return peek_archive_header(**volumes, path, depth);
}

ArchiveProbe probe_archive_file(const std::string& path) {
  // Flags depth leaves the later sections unread, so a damaged statement or cover does not keep an
  // archive from being recognised here.
  auto peek = peek_archive_file(path, HeaderPeekDepth::Flags);
  if (!peek) return ProbeUnreadable{peek.error().message};
  if (peek->native) return ProbedArchive{(peek->flags & kFlagEncrypted) != 0};
  if (detect_foreign_kind(path) != ForeignKind::None) return ProbedArchive{false};
  const FileKind kind = sniff_file_kind(peek->head);
  if (kind == FileKind::SoundBank) {
    // If the details cannot be read the file is still described, from an empty SoundBankInfo,
    // since its kind is already known.
    auto info = read_sound_bank_info(path);
    return ProbeDescribed{describe_sound_bank_not_archive(info ? *info : SoundBankInfo{})};
  }
  if (kind == FileKind::Package) {
    auto info = read_package_info(path);
    return ProbeDescribed{describe_package_not_archive(info ? *info : PackageInfo{})};
  }
  if (auto format = name_unsupported_format(path))
    return ProbeDescribed{fmt::format(
        "'{}' is a {} archive. Oxtel reads .qob, ZIP, TAR, TAR.GZ and GZIP archives; for now, open {} files "
        "with the program that made them, such as 7-Zip or PeaZip.",
        display_text(path), *format, *format)};
  return ProbeUnreadable{fmt::format("'{}' is not a .qob archive.", display_text(path))};
}

std::expected<std::optional<std::string>, CommandError> read_archive_legal_statement(const std::string& path) {
  auto peek = peek_archive_file(path, HeaderPeekDepth::Statement);
  if (!peek) return std::unexpected(peek.error());
  if (!peek->native) return damaged(fmt::format("'{}' is not a .qob archive.", display_text(path)));
  // An empty optional is a success: the archive is native and its legal flag is not set.
  return std::move(peek->legal_text);
}

std::optional<std::vector<std::uint8_t>> read_cover_bytes(const std::string& path) {
  // A failed read just moves on to the next kind of file, so an error ends as no cover. The
  // archive's cover needs no test for emptiness, since read_section refuses a length of 0.
  if (auto peek = peek_archive_file(path, HeaderPeekDepth::Cover); peek && peek->native && peek->cover)
    return std::move(peek->cover);
  if (auto bank = read_sound_bank_info(path); bank && bank->cover && !bank->cover->empty()) return bank->cover;
  if (auto package = read_package_info(path); package && package->cover && !package->cover->empty())
    return package->cover;
  return std::nullopt;
}

}  // namespace quobra
