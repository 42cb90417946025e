#include "oxtel/model/listing.h"

#include <fmt/format.h>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_kind.h"
#include "launch/read_job_options.h"
#include "media/filter_frame_reader.h"
#include "oxtel/model/window_consoles.h"
#include "parallel_read/parallel_reading.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_format/entry_record_reader.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

std::string without_trailing_slashes(std::string name) {
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// The format name the browser shows; the foreign readers' own label adds an
// explanation ("TAR.GZ (compressed TAR)") that does not fit the details pane.
std::string_view browser_format_name(ForeignKind kind) {
  switch (kind) {
    case ForeignKind::Zip: return "ZIP";
    case ForeignKind::Tar: return "TAR";
    case ForeignKind::TarGz: return "TAR.GZ";
    case ForeignKind::Gzip: return "GZIP";
    case ForeignKind::None: break;
  }
  return "";
}

std::expected<Listing, CommandError> list_foreign(std::string_view archive_path) {
  // The opening ring follows the bytes of the file read.
  auto archive = open_foreign_archive(archive_path, ListingProgress::Counted);
  if (!archive) return std::unexpected(archive.error());
  Listing listing;
  listing.rows.reserve(archive->entries.size());
  for (ForeignEntry& entry : archive->entries)
    listing.rows.push_back({std::move(entry.name), std::move(entry.method_label), entry.size, entry.mtime,
                            entry.mode, entry.crc32, entry.is_dir});
  listing.format_name = std::string(browser_format_name(archive->kind));
  listing.foreign_kind = archive->kind;
  listing.archive_size = archive->archive_size;
  // An empty file still has to read as finished on the progress ring.
  BYTES_TOTAL.store(std::max<std::uint64_t>(archive->archive_size, 1));
  return listing;
}

// Plain data is checked against its stored CRC; filtered data is only drained,
// its stored CRC taken as it is (the decoders would be needed to check it).
std::expected<std::uint32_t, CommandError> read_past_data(ArchiveReader& reader, const EntryRecord& record,
                                                          std::span<std::uint8_t> buffer) {
  if (record.filter) {
    FilterFrameReader frames(reader.payload());
    if (auto skipped = skip_filter_frames(frames); !skipped)
      return std::unexpected(wrap_io_error(skipped.error(), "Reading archive"));
    return read_stored_crc(reader);
  }
  auto computed = skip_data_with_crc(reader, record.size, buffer);
  if (!computed) return std::unexpected(computed.error());
  auto stored = read_stored_crc(reader);
  if (!stored) return std::unexpected(stored.error());
  if (*stored != *computed)
    return command_fail(CommandErrorKind::Damaged,
                        fmt::format("CRC mismatch in '{}': the archive is damaged.", display_text(record.name)));
  return *computed;
}

std::expected<Listing, CommandError> list_native(std::string_view archive_path,
                                                 const std::optional<SecretString>& password) {
  JobOptions options = build_read_job_options(archive_path, password);
  auto opened = open_archive(options, window_password_console(), window_statement_console(), false);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  // Several blocks decoded at once, as the test and extraction jobs do; the
  // block notes below follow the blocks as the walk reaches them.
  read_blocks_ahead(reader, options);

  // The reader is dropped after the walk, so its statement and cover move.
  Listing listing{.rows = {},
                  .method_lines = {},
                  .format_name = {},
                  .legal_text = std::move(reader.legal_text),
                  .cover = std::move(reader.cover),
                  .archive_size = BYTES_TOTAL.load(),
                  .encrypted = reader.encrypted,
                  .engine = reader.engine};
  std::vector<std::uint8_t> buffer(kArchiveReadBufferSize);
  const bool blocks = reader.payload().engine() == PayloadEngine::Blocks;
  std::uint32_t block_noted = 0;

  for (;;) {
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
    auto next = read_archive_record(reader);
    if (!next) return std::unexpected(next.error());
    if (std::holds_alternative<EndRecord>(*next)) break;
    const EntryRecord& record = std::get<EntryRecord>(*next);

    if (blocks && reader.payload().blocks_started() != block_noted) {
      block_noted = reader.payload().blocks_started();
      const CodecSpec codec = reader.payload().current_codec();
      if (codec_method(codec) != codec_method(kNoBlockCodec)) listing.method_lines.push_back(block_method_line(codec));
    }

    std::uint32_t crc = 0;
    if (!record.is_folder) {
      auto read = read_past_data(reader, record, buffer);
      if (!read) return std::unexpected(read.error());
      crc = *read;
    }
    std::string method = record.filter ? std::string(filter_label(record.filter->kind, record.filter->method)) : "";
    listing.rows.push_back({without_trailing_slashes(record.name), std::move(method),
                            record.is_folder ? 0 : record.size, static_cast<std::int64_t>(record.mtime), record.mode,
                            crc, record.is_folder});
  }
  if (auto end = verify_archive_end(reader); !end) return std::unexpected(end.error());
  return listing;
}

}  // namespace

std::string_view filter_label(std::uint8_t kind, std::uint8_t method) {
  switch (kind) {
    case 1:
      if (method == 1) return "NAC";
      if (method == 2) return "Shuffle";
      if (method == 3) return "Shuf+Delta";
      break;
    case 2:
      if (method == 1) return "MED";
      break;
    case 3:
      if (method == 1) return "Deflate recompressed (1.2)";
      if (method == 2) return "Deflate recompressed";
      break;
    default: break;
  }
  return "?";
}

std::string block_method_line(CodecSpec spec) {
  switch (codec_method(spec)) {
    case 0: return fmt::format("zstd {}", static_cast<std::int32_t>(codec_value(spec)));
    case 1: return fmt::format("LZMA2, {} MiB dictionary", codec_value(spec) >> 20);
    default: return fmt::format("PPMd order {}, {} MiB", codec_byte(spec, 1), codec_value(spec) >> 20);
  }
}

std::expected<Listing, CommandError> list_for_browser(std::string_view archive_path,
                                                      const std::optional<SecretString>& password) {
  auto listing = detect_foreign_kind(archive_path) != ForeignKind::None ? list_foreign(archive_path)
                                                                        : list_native(archive_path, password);
  // A cancel that came after the last look at the flag still leaves the
  // window where it was: no browser opens for an opening the user stopped.
  if (listing && CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
  return listing;
}

}  // namespace quobra
