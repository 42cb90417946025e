#include "qob_format/archive_header_reader.h"

#include <cstring>

#include <fmt/format.h>

#include "util/le_bytes.h"
#include "util/memory_streams.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

std::unexpected<CommandError> header_truncated() { return fail_damaged("Archive header is truncated."); }

}  // namespace

std::expected<std::array<std::uint8_t, kFixedHeaderSize>, CommandError> read_fixed_header(ByteReader& in,
                                                                                            std::string_view shown_name) {
  std::array<std::uint8_t, kFixedHeaderSize> fixed{};
  if (!in.read_exact(fixed))
    return fail_damaged(fmt::format("'{}' is not a valid .qob archive (file too short).", shown_name));
  return fixed;
}

std::expected<DecodedArchiveHeader, CommandError> read_archive_header(
    std::span<const std::uint8_t, kFixedHeaderSize> fixed, ByteReader& rest, std::string_view shown_name,
    KdfCheck check_kdf) {
  if (std::memcmp(fixed.data(), kArchiveSignature.data(), 8) != 0)
    return fail_damaged(fmt::format("'{}' is not a .qob archive (bad signature).", shown_name));
  std::uint8_t version = fixed[8], flags = fixed[9], reserved = fixed[11];
  const std::optional<PayloadEngine> engine = payload_engine_of(fixed[10]);
  if (version == 0 || version > kFormatVersion)
    return fail_fatal(fmt::format("Unsupported archive version {}. This quobra understands version {}; please update quobra.",
                             version, kFormatVersion));
  if (flags > kMaxFlags || reserved != 0) return fail_fatal("Archive uses unknown features; please update quobra.");
  if (!engine || (*engine == PayloadEngine::Blocks && version < 3))
    return fail_fatal("Archive uses an unknown compression method; please update quobra.");

  DecodedArchiveHeader decoded;
  decoded.version = version;
  ArchiveHeader& header = decoded.header;
  header.engine = *engine;
  header.encrypted = (flags & kFlagEncrypted) != 0;
  std::vector<std::uint8_t>& collected = decoded.bytes;
  collected.assign(fixed.begin(), fixed.end());
  if (flags & kFlagEncrypted) {
    std::uint8_t section[kEncryptionSectionSize];
    if (!rest.read_exact(section)) return header_truncated();
    std::span<const std::uint8_t> s(section);
    header.kdf_memory_kib = get_le<std::uint32_t>(s);
    header.kdf_passes = get_le<std::uint32_t>(s.subspan(4));
    header.kdf_lanes = get_le<std::uint32_t>(s.subspan(8));
    if (check_kdf) {
      if (auto checked = check_kdf(header.kdf_memory_kib, header.kdf_passes, header.kdf_lanes); !checked)
        return fail_damaged(checked.error());
    }
    std::memcpy(header.salt.data(), section + 12, header.salt.size());
    std::memcpy(header.nonce_prefix.data(), section + 12 + header.salt.size(), header.nonce_prefix.size());
    collected.insert(collected.end(), s.begin(), s.end());
  }
  if (flags & kFlagLegal) {
    std::uint8_t len[4];
    if (!rest.read_exact(len)) return header_truncated();
    std::uint32_t n = get_le<std::uint32_t>(len);
    if (n == 0 || n > kMaxLegalLength) return fail_damaged("The archive's legal statement is damaged.");
    std::string text(n, '\0');
    if (!rest.read_exact({reinterpret_cast<std::uint8_t*>(text.data()), n})) return header_truncated();
    if (!is_valid_utf8(text)) return fail_damaged("The archive's legal statement is damaged.");
    collected.insert(collected.end(), len, len + 4);
    collected.insert(collected.end(), text.begin(), text.end());
    header.legal_text = std::move(text);
  }
  if (flags & kFlagCover) {
    std::uint8_t len[4];
    if (!rest.read_exact(len)) return header_truncated();
    std::uint32_t n = get_le<std::uint32_t>(len);
    if (n == 0 || n > kMaxCoverLength) return fail_damaged("The archive's cover is damaged.");
    std::vector<std::uint8_t> cover(n);
    if (!rest.read_exact(cover)) return header_truncated();
    if (!is_cover_picture(cover)) return fail_damaged("The archive's cover is damaged.");
    collected.insert(collected.end(), len, len + 4);
    collected.insert(collected.end(), cover.begin(), cover.end());
    header.cover = std::move(cover);
  }
  if (flags & kFlagVolumeSize) {
    std::uint8_t bytes[8];
    if (!rest.read_exact(bytes)) return header_truncated();
    collected.insert(collected.end(), bytes, bytes + 8);
    if (get_le<std::uint64_t>(bytes) == 0) return fail_damaged("Archive header is damaged: its volume size is 0.");
    header.volume_size = get_le<std::uint64_t>(bytes);
  }
  return decoded;
}

std::expected<DecodedArchiveHeader, CommandError> decode_archive_header(std::span<const std::uint8_t> bytes,
                                                                        std::string_view shown_name,
                                                                        KdfCheck check_kdf) {
  SpanReader in(bytes);
  auto fixed = read_fixed_header(in, shown_name);
  if (!fixed) return std::unexpected(fixed.error());
  return read_archive_header(*fixed, in, shown_name, check_kdf);
}

}  // namespace quobra
