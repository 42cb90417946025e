#include "qob_archive/archive_reader.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "crypto/encryption_format.h"
#include "file_kind/file_kind.h"
#include "package/package_info.h"
#include "qob_format/archive_header_reader.h"
#include "qob_format/entry_record_reader.h"
#include "soundbank/sound_bank_info.h"
#include "split/set_placement.h"
#include "split/volume_reader.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/progress_state.h"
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

}  // namespace

std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive_with(const JobOptions& options,
                                                                              OpeningSteps& steps) {
  const std::string& path = options.archive_path;
  const std::string shown = display_text(path);
  // A placement of this name that was killed is completed or undone first,
  // so that the name opens a whole archive.
  settle_before_reading(path);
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

  auto fixed = read_fixed_header(*input, shown);
  if (!fixed) return std::unexpected(fixed.error());
  const FileKind kind = sniff_file_kind(*fixed);
  if (kind == FileKind::Package) {
    auto info = read_package_info(path);
    return fail_fatal(describe_package_not_archive(info ? *info : PackageInfo{}));
  }
  if (kind == FileKind::SoundBank) {
    auto info = read_sound_bank_info(path);
    // An unreadable bank is described from an empty record of the first kind.
    return fail_fatal(describe_sound_bank_not_archive(info ? *info : SoundBankInfo{}));
  }
  auto decoded = read_archive_header(*fixed, *input, shown, [](std::uint32_t memory_kib, std::uint32_t passes,
                                                                 std::uint32_t lanes) {
    return check_kdf_params(KdfParams{memory_kib, passes, lanes});
  });
  if (!decoded) return std::unexpected(decoded.error());
  ArchiveHeader& header = decoded->header;

  auto reader = std::make_unique<ArchiveReader>();
  reader->volumes = &input->volumes();
  reader->engine = header.engine;
  reader->encrypted = header.encrypted;
  reader->legal_text = std::move(header.legal_text);
  reader->cover = std::move(header.cover);
  reader->split = header.volume_size.has_value();
  if (!reader->split) {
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
    const std::span<const std::uint8_t> section =
        std::span<const std::uint8_t>(decoded->bytes).subspan(kFixedHeaderSize, kEncryptionSectionSize);
    auto decryption = steps.start_decryption(options, input->buffered(), section, decoded->bytes);
    if (!decryption) return std::unexpected(decryption.error());
    reader->password = std::move(decryption->password);
    input->decrypt_with(std::move(decryption->plaintext));
  }

  auto blocks = BlockReader::create(std::move(input), reader->engine);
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
