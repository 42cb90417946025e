#include "qob_archive/archive_reader.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "crypto/encryption_format.h"
#include "media/filter_frame_reader.h"
#include "package/package_info.h"
#include "qob_format/entry_record_reader.h"
#include "soundbank/sound_bank_info.h"
#include "split/volume_reader.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/progress_state.h"
#include "util/utf8_check.h"
#include "util/crc32.h"

namespace quobra {

namespace {

// The raw payload source: the volumes through one 262,144-byte buffer. The
// header is read through the same buffer, so the payload continues exactly
// where the header ended; an encrypted archive's payload then comes through
// the decrypting layer over that buffer.
class ArchiveInput : public ByteReader {
 public:
  explicit ArchiveInput(std::unique_ptr<VolumeReader> volumes)
      : volumes_(std::move(volumes)), buffered_(*volumes_, kArchiveReadBufferSize) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    return decrypted_ ? decrypted_->read(out) : buffered_.read(out);
  }
  ByteReader& buffered() { return buffered_; }
  void decrypt_with(std::unique_ptr<ByteReader> plaintext) { decrypted_ = std::move(plaintext); }
  VolumeReader& volumes() { return *volumes_; }

 private:
  std::unique_ptr<VolumeReader> volumes_;
  BufferedReader buffered_;
  std::unique_ptr<ByteReader> decrypted_;  // declared last: it reads from buffered_
};

std::unexpected<CommandError> header_truncated() { return fail_damaged("Archive header is truncated."); }

}  // namespace

std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive_with(const JobOptions& options,
                                                                              OpeningSteps& steps) {
  const std::string& path = options.archive_path;
  const std::string shown = display_text(path);
  auto volumes = VolumeReader::open(path);
  if (!volumes) {
    if (volumes.error().kind() == IoErrorKind::NotFound) return fail_fatal(fmt::format("Cannot open '{}': file not found.", shown));
    return fail_fatal(fmt::format("Cannot open '{}': {}", shown, volumes.error().message()));
  }
  BYTES_DONE.store(0);
  BYTES_HELD.store(0);
  BYTES_TOTAL.store((*volumes)->total_size());
  // BYTES_DONE follows what the job is handed (ReadProgress), not what the
  // volumes are asked for ahead of it.
  (*volumes)->publish_progress(false);
  auto input = std::make_unique<ArchiveInput>(std::move(*volumes));

  std::uint8_t fixed[kFixedHeaderSize];
  if (!input->read_exact(fixed)) return fail_damaged(fmt::format("'{}' is not a valid .qob archive (file too short).", shown));
  if (std::memcmp(fixed, "QUOBRAX2", 8) == 0) {
    auto info = read_package_info(path);
    return fail_fatal(describe_package_not_archive(info ? *info : PackageInfo{}));
  }
  if (std::memcmp(fixed, "QUOBRAX1", 8) == 0 || std::memcmp(fixed, "TRESOLO1", 8) == 0) {
    auto info = read_sound_bank_info(path);
    // An unreadable bank is described from an empty record of the first kind.
    return fail_fatal(describe_sound_bank_not_archive(info ? *info : SoundBankInfo{}));
  }
  if (std::memcmp(fixed, kArchiveSignature.data(), 8) != 0)
    return fail_damaged(fmt::format("'{}' is not a .qob archive (bad signature).", shown));
  std::uint8_t version = fixed[8], flags = fixed[9], engine = fixed[10], reserved = fixed[11];
  if (version == 0 || version > kFormatVersion)
    return fail_fatal(fmt::format("Unsupported archive version {}. This quobra understands version {}; please update quobra.",
                             version, kFormatVersion));
  if (flags > kMaxFlags || reserved != 0) return fail_fatal("Archive uses unknown features; please update quobra.");
  if (engine > 2 || (engine == 2 && version < 3))
    return fail_fatal("Archive uses an unknown compression method; please update quobra.");

  auto reader = std::make_unique<ArchiveReader>();
  reader->volumes = &input->volumes();
  reader->engine = engine;
  reader->encrypted = (flags & kFlagEncrypted) != 0;
  std::vector<std::uint8_t> collected(fixed, fixed + kFixedHeaderSize);
  std::uint8_t section[kEncryptionSectionSize];
  if (flags & kFlagEncrypted) {
    if (!input->read_exact(section)) return header_truncated();
    std::span<const std::uint8_t> s(section);
    const KdfParams kdf{get_le<std::uint32_t>(s), get_le<std::uint32_t>(s.subspan(4)),
                        get_le<std::uint32_t>(s.subspan(8))};
    if (auto checked = check_kdf_params(kdf); !checked) return fail_damaged(checked.error());
    collected.insert(collected.end(), s.begin(), s.end());
  }
  if (flags & kFlagLegal) {
    std::uint8_t len[4];
    if (!input->read_exact(len)) return header_truncated();
    std::uint32_t n = get_le<std::uint32_t>(len);
    if (n == 0 || n > kMaxLegalLength) return fail_damaged("The archive's legal statement is damaged.");
    std::string text(n, '\0');
    if (!input->read_exact({reinterpret_cast<std::uint8_t*>(text.data()), n})) return header_truncated();
    if (!is_valid_utf8(text)) return fail_damaged("The archive's legal statement is damaged.");
    collected.insert(collected.end(), len, len + 4);
    collected.insert(collected.end(), text.begin(), text.end());
    reader->legal_text = std::move(text);
  }
  if (flags & kFlagCover) {
    std::uint8_t len[4];
    if (!input->read_exact(len)) return header_truncated();
    std::uint32_t n = get_le<std::uint32_t>(len);
    if (n == 0 || n > kMaxCoverLength) return fail_damaged("The archive's cover is damaged.");
    std::vector<std::uint8_t> cover(n);
    if (!input->read_exact(cover)) return header_truncated();
    static constexpr std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    bool jpeg = n >= 3 && cover[0] == 0xFF && cover[1] == 0xD8 && cover[2] == 0xFF;
    bool png = n >= 8 && std::memcmp(cover.data(), kPng, 8) == 0;
    if (!jpeg && !png) return fail_damaged("The archive's cover is damaged.");
    collected.insert(collected.end(), len, len + 4);
    collected.insert(collected.end(), cover.begin(), cover.end());
    reader->cover = std::move(cover);
  }
  if (flags & kFlagVolumeSize) {
    std::uint8_t bytes[8];
    if (!input->read_exact(bytes)) return header_truncated();
    collected.insert(collected.end(), bytes, bytes + 8);
    if (get_le<std::uint64_t>(bytes) == 0) return fail_damaged("Archive header is damaged: its volume size is 0.");
    reader->split = true;
  } else {
    // One file: what carries its volume names belongs to another archive of
    // its stem (x.run and x.qob share x.q01 onwards).
    input->volumes().keep_to_first_volume();
    BYTES_TOTAL.store(input->volumes().total_size());
  }
  // A refused statement ends the opening before any password is asked.
  if (reader->legal_text) {
    if (auto accepted = steps.accept_statement(options, *reader->legal_text); !accepted)
      return std::unexpected(accepted.error());
  }
  if (reader->encrypted) {
    auto decryption = steps.start_decryption(options, input->buffered(), section, collected);
    if (!decryption) return std::unexpected(decryption.error());
    reader->password = std::move(decryption->password);
    input->decrypt_with(std::move(decryption->plaintext));
  }

  auto blocks = BlockReader::create(std::move(input), static_cast<PayloadEngine>(engine));
  if (!blocks) return std::unexpected(wrap_io_error(blocks.error(), "Cannot start decompressor"));
  reader->block_reader = std::move(*blocks);
  // Every reading job stops inside an entry, not only between entries.
  reader->block_reader->stop_when(CANCEL_REQUESTED);
  reader->progress.follow(reader->volumes, BYTES_TOTAL.load());
  reader->block_reader->observe_reads([progress = &reader->progress](std::size_t n) { progress->produced(n); });
  return reader;
}

std::expected<RecordRead, CommandError> read_archive_record(ArchiveReader& reader) {
  reader.progress.record_begins();
  auto next = read_entry_record(reader.payload());
  if (!next) return next;
  const auto* record = std::get_if<EntryRecord>(&*next);
  reader.progress.entry_begins(record && !record->is_folder && !record->filter ? record->size : 0);
  return next;
}

std::expected<std::uint32_t, CommandError> skip_data_with_crc(ArchiveReader& reader, std::uint64_t n,
                                                              std::span<std::uint8_t> buffer) {
  std::uint32_t crc = 0;
  while (n > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
    auto got = reader.payload().read(buffer.first(want));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(wrap_io_error(got.error(), "Reading archive"));
    }
    if (*got == 0) return fail_damaged("Unexpected end of archive (file truncated?).");
    crc = crc32_update(crc, buffer.first(*got));
    n -= *got;
  }
  return crc;
}

std::expected<std::uint32_t, CommandError> read_stored_crc(ArchiveReader& reader) {
  std::uint8_t bytes[4];
  if (auto got = reader.payload().read_exact(bytes); !got)
    return std::unexpected(wrap_io_error(got.error(), "Reading archive"));
  return get_le<std::uint32_t>(bytes);
}

std::expected<void, CommandError> skip_entry_data(ArchiveReader& reader, const EntryRecord& record,
                                                  std::span<std::uint8_t> buffer) {
  if (!record.filter) {
    auto crc = skip_data_with_crc(reader, record.size, buffer);
    if (!crc) return std::unexpected(crc.error());
    auto stored = read_stored_crc(reader);
    if (!stored) return std::unexpected(stored.error());
    if (*stored != *crc)
      return fail_damaged(fmt::format("CRC mismatch in '{}': archive is damaged.", terminal_safe_text(record.name)));
    return {};
  }
  FilterFrameReader frames(reader.payload());
  if (auto skipped = skip_filter_frames(frames); !skipped)
    return std::unexpected(wrap_io_error(skipped.error(), "Reading archive"));
  // A skipped filtered entry's CRC covers the unfiltered bytes; it is read, not compared.
  auto stored = read_stored_crc(reader);
  if (!stored) return std::unexpected(stored.error());
  return {};
}

std::expected<void, CommandError> verify_archive_end(ArchiveReader& reader) {
  std::uint8_t buffer[8192];
  for (;;) {
    auto got = reader.payload().read(buffer);
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(wrap_io_error(got.error(), "Verifying end of archive"));
    }
    if (*got == 0) return {};
  }
}

}  // namespace quobra
