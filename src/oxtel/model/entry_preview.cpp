/*
 * Finds one named entry in an archive and returns its first bytes as a job message.
 * read_entry_preview picks a reader by the detected kind of file; each reader walks to the entry,
 * feeds its data through a CappedBuffer and ends in loaded, or in a failure message.
 * CANCEL_REQUESTED is shared with the rest of the program and is polled between records or pieces,
 * and the foreign readers add what they read to BYTES_DONE.
 */
#include "oxtel/model/entry_preview.h"

#include <fmt/format.h>

#include "foreign/foreign_file.h"
#include "foreign/foreign_kind.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"
#include "launch/read_job_options.h"
#include "oxtel/model/window_consoles.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/entry_decoder.h"
#include "qob_format/entry_record_reader.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// Also the most data the ZIP, TAR and GZIP loops read between two looks at the cancel flag.
constexpr std::size_t kPiece = 262144;

JobMsg fail(CommandErrorKind kind, std::string message) { return job_failed({kind, std::move(message)}); }
JobMsg cancelled() { return fail(CommandErrorKind::Fatal, "Cancelled."); }
JobMsg not_in_archive(const PreviewJob& job) {
  return fail(CommandErrorKind::NoMatch, fmt::format("'{}' is not in the archive.", display_text(job.entry_name)));
}
// Moves the name out of the job and the bytes out of the buffer, so neither may be used
// afterwards; call it last.
JobMsg loaded(PreviewJob& job, CappedBuffer& buffer) {
  return PreviewLoadedMsg{std::move(job.entry_name), std::move(buffer.data), job.size, buffer.truncated};
}

std::string_view without_trailing_slashes(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return name;
}

// The archive is read front to back as a stream of records: an entry's header, its data, then its
// stored CRC. Each file entry that is not the wanted one must therefore be skipped in full before
// the next record can be read.
JobMsg preview_native(PreviewJob& job) {
  JobOptions options = build_read_job_options(job.archive_path, job.password);
  auto opened = open_archive(options, window_password_console(), window_statement_console(), false);
  if (!opened) return job_failed(opened.error());
  ArchiveReader& reader = **opened;
  std::vector<std::uint8_t> work(kArchiveReadBufferSize);
  for (;;) {
    if (CANCEL_REQUESTED.load()) return cancelled();
    auto next = read_archive_record(reader);
    if (!next) return job_failed(next.error());
    if (std::holds_alternative<EndRecord>(*next)) return not_in_archive(job);
    const EntryRecord& record = std::get<EntryRecord>(*next);
    if (record.is_folder) continue;
    // Only the record's name is stripped; the job's name is compared as given.
    if (without_trailing_slashes(record.name) != job.entry_name) {
      if (auto skipped = skip_entry_data(reader, record, work); !skipped) return job_failed(skipped.error());
      continue;
    }
    // The whole entry is decoded, past what is kept, so that its CRC covers
    // every byte.
    CappedBuffer buffer;
    auto crc = extract_entry_data(reader.payload(), record, buffer, work);
    // Checked before the decoder's result, because a cancelled CappedBuffer refuses the write and
    // the decoder would otherwise report that as its own failure.
    if (CANCEL_REQUESTED.load()) return cancelled();
    if (!crc) return job_failed(crc.error());
    // The stored CRC is read only after the data has been consumed, since it comes from the same
    // reader.
    auto stored = read_stored_crc(reader);
    if (!stored) return job_failed(stored.error());
    if (*stored != *crc)
      return fail(CommandErrorKind::Damaged,
                  fmt::format("CRC mismatch in '{}': the archive is damaged.", display_text(record.name)));
    return loaded(job, buffer);
  }
}

// ZIP data is read only as far as the buffer keeps it.
std::expected<void, CommandError> read_stream_capped(ByteReader& reader, std::uint64_t wanted,
                                                     CappedBuffer& buffer) {
  std::vector<std::uint8_t> piece(kPiece);
  while (wanted > 0) {
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kPiece));
    auto got = reader.read(std::span(piece).first(n));
    if (!got) {
      // Nothing was delivered, so the same amount is asked for again.
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
    }
    // Bytes are still wanted here, so a read of zero means the data ended before the listed size.
    if (*got == 0)
      return command_fail(CommandErrorKind::Damaged, "Unexpected end of the compressed data (the file is truncated).");
    BYTES_DONE.fetch_add(*got);
    wanted -= *got;
    // An entry of exactly 16 MiB fills the buffer without a false return and ends with `wanted` at
    // 0, not truncated. One byte more is read in a further piece, which sets `truncated` and stops
    // the loop.
    if (!buffer.keep(std::span(piece).first(*got))) break;
  }
  return {};
}

// The listing is read first, then the first entry with the wanted name is opened from the same
// file. An entry of size 0 loads as an empty preview without a single read.
JobMsg preview_zip(PreviewJob& job) {
  auto file = PosixForeignFile::open(job.archive_path);
  if (!file) return job_failed(wrap_io_error(file.error(), "Opening the archive"));
  auto entries = list_zip_archive(**file, job.archive_path);
  if (!entries) return job_failed(entries.error());
  for (const ForeignEntry& entry : *entries) {
    if (entry.name != job.entry_name) continue;
    auto reader = open_zip_entry_reader(**file, entry);
    if (!reader) return job_failed(reader.error());
    CappedBuffer buffer;
    if (auto read = read_stream_capped(**reader, entry.size, buffer); !read) return job_failed(read.error());
    return loaded(job, buffer);
  }
  return not_in_archive(job);
}

JobMsg preview_tar(PreviewJob& job, bool gzipped) {
  auto file = PosixForeignFile::open(job.archive_path);
  if (!file) return job_failed(wrap_io_error(file.error(), "Opening the archive"));
  TarStreamReader tar(open_tar_source(std::move(*file), gzipped));
  std::vector<std::uint8_t> piece(kPiece);
  for (;;) {
    auto next = read_next_tar_header(tar);
    if (!next) return job_failed(next.error());
    if (CANCEL_REQUESTED.load()) return cancelled();
    // An empty result without an error is the end of the archive.
    if (!*next) return not_in_archive(job);
    const ForeignEntry& entry = **next;
    if (entry.is_dir || entry.name != job.entry_name) continue;
    // TAR keeps no checksum of the data; it is read to its end all the same.
    CappedBuffer buffer;
    // The smaller of the two counts, so the loop cannot read past what the reader still holds for
    // this entry.
    std::uint64_t left = std::min(entry.size, tar.data_to_skip);
    while (left > 0) {
      if (CANCEL_REQUESTED.load()) return cancelled();
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
      auto got = tar.source->read(std::span(piece).first(n));
      if (!got) {
        if (got.error().kind() == IoErrorKind::Interrupted) continue;
        return job_failed(wrap_io_error(got.error(), "Reading the archive"));
      }
      if (*got == 0) return fail(CommandErrorKind::Damaged, "Unexpected end of the TAR archive (truncated?).");
      // The reader's own count has to follow each direct read from its source, or it would no
      // longer match the position in the stream.
      tar.data_to_skip -= *got;
      left -= *got;
      BYTES_DONE.fetch_add(*got);
      buffer.keep(std::span(piece).first(*got));
    }
    return loaded(job, buffer);
  }
}

// A GZIP file holds one stream, and that stream is the preview whatever name
// was asked for.
JobMsg preview_gzip(PreviewJob& job) {
  auto file = PosixForeignFile::open(job.archive_path);
  if (!file) return job_failed(wrap_io_error(file.error(), "Opening the archive"));
  // The file is moved into the chain of readers, so the decoder owns it from here on.
  auto decoder = open_gzip_reader(
      std::make_unique<OwningBufferedReader>(std::make_unique<OwningFileReader>(std::move(*file))));
  std::vector<std::uint8_t> piece(kPiece);
  CappedBuffer buffer;
  for (;;) {
    if (CANCEL_REQUESTED.load()) return cancelled();
    auto got = read_up_to(*decoder, piece);
    if (!got) return job_failed(wrap_io_error(got.error(), "Reading the archive"));
    BYTES_DONE.fetch_add(*got);
    // `keep` runs first, so a short last piece is stored before its length ends the loop. When the
    // stream ends exactly on a piece boundary, one more read returns 0 bytes and ends it.
    if (!buffer.keep(std::span(piece).first(*got)) || *got < piece.size()) break;
  }
  return loaded(job, buffer);
}

}  // namespace

bool CappedBuffer::keep(std::span<const std::uint8_t> bytes) {
  // Taking the minimum first keeps the unsigned subtraction from wrapping if `data` is already
  // longer than the limit.
  const std::uint64_t room = limit_ - std::min<std::uint64_t>(limit_, data.size());
  // With a limit of 10, 8 bytes held and 5 arriving, the room is 2: two bytes are appended,
  // `truncated` is set, `written` grows by 5 and the result is false.
  const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
  data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
  if (kept < bytes.size()) truncated = true;
  crc.update(bytes);
  written += bytes.size();
  return kept == bytes.size();
}

IoResult<void> CappedBuffer::write_all(std::span<const std::uint8_t> bytes) {
  if (CANCEL_REQUESTED.load()) return io_fail(IoError::other("Cancelled."));
  // The result is dropped on purpose of the contract: a full buffer is no write error, so a
  // decoder runs on to the end of the entry.
  keep(bytes);
  return {};
}

// Takes the job by value because the readers move the entry name out of it into the message.
JobMsg read_entry_preview(PreviewJob job) {
  switch (detect_foreign_kind(job.archive_path)) {
    case ForeignKind::None: return preview_native(job);
    case ForeignKind::Zip: return preview_zip(job);
    case ForeignKind::Tar: return preview_tar(job, false);
    case ForeignKind::TarGz: return preview_tar(job, true);
    case ForeignKind::Gzip: return preview_gzip(job);
  }
  // Reached only for a value outside the cases above.
  return fail(CommandErrorKind::Damaged, "Not an archive.");
}

}  // namespace quobra
