/*
 * Decodes the header strictly in file order, because a section's start is known only once the one
 * before it has been read. The flags byte decides which sections are expected. Every byte taken is
 * also copied into the decoded header's own byte list, which therefore ends up equal to the header
 * as it stood in the file. The first refusal returns at once and leaves the stream wherever
 * reading had got to.
 */
#include "qob_format/archive_header_reader.h"

#include <cstring>

#include <fmt/format.h>

#include "util/le_bytes.h"
#include "util/memory_streams.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

std::unexpected<CommandError> header_truncated() { return fail_damaged("Archive header is truncated."); }

// A section of a u32 length and that many bytes, 1 to `max_length` of them
// (Damaged `damaged` otherwise), appended to `collected` as read; what the
// bytes must be is the caller's to check.
std::expected<std::vector<std::uint8_t>, CommandError> read_sized_section(ByteReader& rest, std::uint32_t max_length,
                                                                          std::string_view damaged,
                                                                          std::vector<std::uint8_t>& collected) {
  std::uint8_t len[4];
  if (!rest.read_exact(len)) return header_truncated();
  const std::uint32_t n = get_le<std::uint32_t>(len);
  // The length is checked before the buffer is allocated, so a damaged field cannot ask for up to
  // 4 GiB.
  if (n == 0 || n > max_length) return fail_damaged(std::string(damaged));
  std::vector<std::uint8_t> bytes(n);
  if (!rest.read_exact(bytes)) return header_truncated();
  // The length field is kept along with the content: a statement "abc" adds the seven bytes 03 00
  // 00 00 61 62 63.
  collected.insert(collected.end(), len, len + 4);
  collected.insert(collected.end(), bytes.begin(), bytes.end());
  return bytes;
}

constexpr std::string_view kLegalDamaged = "The archive's legal statement is damaged.";
constexpr std::string_view kCoverDamaged = "The archive's cover is damaged.";

}  // namespace

std::expected<std::array<std::uint8_t, kFixedHeaderSize>, CommandError> read_fixed_header(ByteReader& in,
                                                                                            std::string_view shown_name) {
  std::array<std::uint8_t, kFixedHeaderSize> fixed{};
  // Only the length is judged here; the signature is left to read_archive_header(), so a foreign
  // file under 12 bytes is reported as too short.
  if (!in.read_exact(fixed))
    return fail_damaged(fmt::format("'{}' is not a valid .qob archive (file too short).", shown_name));
  return fixed;
}

std::expected<DecodedArchiveHeader, CommandError> read_archive_header(
    std::span<const std::uint8_t, kFixedHeaderSize> fixed, ByteReader& rest, std::string_view shown_name,
    KdfCheck check_kdf) {
  // Checked first, so that a file of another kind is not told it has an unsupported version or
  // unknown features.
  if (std::memcmp(fixed.data(), kArchiveSignature.data(), 8) != 0)
    return fail_damaged(fmt::format("'{}' is not a .qob archive (bad signature).", shown_name));
  std::uint8_t version = fixed[8], flags = fixed[9], reserved = fixed[11];
  const std::optional<PayloadEngine> engine = payload_engine_of(fixed[10]);
  // Comes before the flags and the engine, so a newer archive is refused for its version, whatever
  // else it contains. Versions 1 and 2 are still accepted.
  if (version == 0 || version > kFormatVersion)
    return fail_fatal(fmt::format("Unsupported archive version {}. This quobra understands version {}; please update quobra.",
                             version, kFormatVersion));
  // The four known flags add up to 15, so a larger value has an unknown bit set, as 17 = 16 + 1
  // does. Such a section could not be skipped, as its length would be unknown.
  if (flags > kMaxFlags || reserved != 0) return fail_fatal("Archive uses unknown features; please update quobra.");
  // An empty engine is tested first, which makes the dereference after it valid. The block engine
  // counts as unknown below version 3.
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
    // Offsets within the 47 bytes: memory 0, passes 4, lanes 8, salt 12 to 27, nonce prefix 28 to
    // 46.
    header.kdf_memory_kib = get_le<std::uint32_t>(s);
    header.kdf_passes = get_le<std::uint32_t>(s.subspan(4));
    header.kdf_lanes = get_le<std::uint32_t>(s.subspan(8));
    // With no check given, the three values are passed on exactly as read.
    if (check_kdf) {
      if (auto checked = check_kdf(header.kdf_memory_kib, header.kdf_passes, header.kdf_lanes); !checked)
        return fail_damaged(checked.error());
    }
    std::memcpy(header.salt.data(), section + 12, header.salt.size());
    std::memcpy(header.nonce_prefix.data(), section + 12 + header.salt.size(), header.nonce_prefix.size());
    collected.insert(collected.end(), s.begin(), s.end());
  }
  if (flags & kFlagLegal) {
    auto bytes = read_sized_section(rest, kMaxLegalLength, kLegalDamaged, collected);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(bytes->begin(), bytes->end());
    if (!is_valid_utf8(text)) return fail_damaged(std::string(kLegalDamaged));
    header.legal_text = std::move(text);
  }
  if (flags & kFlagCover) {
    auto cover = read_sized_section(rest, kMaxCoverLength, kCoverDamaged, collected);
    if (!cover) return std::unexpected(cover.error());
    if (!is_cover_picture(*cover)) return fail_damaged(std::string(kCoverDamaged));
    header.cover = std::move(*cover);
  }
  if (flags & kFlagVolumeSize) {
    std::uint8_t bytes[8];
    if (!rest.read_exact(bytes)) return header_truncated();
    collected.insert(collected.end(), bytes, bytes + 8);
    // Zero is refused, so a volume size that is present can be relied on to be nonzero.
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
  // The same reader goes on to the second step, so the sections are read from byte 12 onwards.
  return read_archive_header(*fixed, in, shown_name, check_kdf);
}

}  // namespace quobra
