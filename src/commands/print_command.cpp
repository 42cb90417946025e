/*
 * Writes the data of the selected entries to the console's output, one after another in archive
 * order. The kind of the file decides the path: foreign archives are opened once for their kind
 * and entries, then again by a printer for that kind, while native ones are walked record by
 * record. In the native walk, worker threads may rebuild entries into memory, and an EntrySequence
 * holds their results back until their turn. Entries decoded directly to the output must first
 * wait for that sequence to settle. Each printer counts the entries it printed, which decides
 * whether the command reports that nothing matched.
 */
#include "commands/print_command.h"

#include <fmt/format.h>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "foreign/foreign_kind.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"
#include "job/name_selection.h"
#include "parallel_read/entry_sequence.h"
#include "parallel_read/parallel_reading.h"
#include "parallel_read/rebuild_workers.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/entry_decoder.h"
#include "qob_archive/entry_walker.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// The most that one read of a TAR or ZIP entry takes; each of these printers allocates one such
// buffer and reuses it for all its entries.
constexpr std::size_t kPiece = 262144;
// Kept small because this buffer lives on the stack.
constexpr std::size_t kGzipCopyBuffer = 8192;

std::unexpected<CommandError> write_failure(const IoError& error) {
  return command_fail(CommandErrorKind::Fatal, fmt::format("Write error: {}", error.message()));
}

std::unexpected<CommandError> no_match() {
  return command_fail(CommandErrorKind::NoMatch, "No files in the archive match the given names.");
}

// A Deflate-recompressed entry rebuilt on a worker into memory; standard
// output gets its bytes in entry order, and then its outcome, exactly as if
// it had been decoded there.
struct PrintRebuild final : ByteWriter {
  // Copies the record, because the walker moves on to later entries while this job waits or runs.
  PrintRebuild(std::unique_ptr<TakenRecompEntry> taken_entry, const EntryRecord& entry)
      : taken(std::move(taken_entry)), record(entry) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {};
  }
  // Runs on a worker. The captured input is released at the end, so a finished job waiting for its
  // turn holds only its output and the two CRC results.
  void run() {
    crc = rebuild_captured_entry(taken->captured, nullptr, record, *this, CANCEL_REQUESTED);
    stored = std::move(taken->stored_crc);
    taken.reset();
  }
  std::unique_ptr<TakenRecompEntry> taken;
  EntryRecord record;
  std::vector<std::uint8_t> bytes;
  std::expected<std::uint32_t, CommandError> crc = 0;
  std::expected<std::uint32_t, CommandError> stored = 0;
};

// Walks the archive on the calling thread, the only one that writes to the output. With fewer than
// two reading threads there are no rebuild workers, and each entry is decoded in place.
CommandOutcome print_native(const JobOptions& options, CommandConsole& console) {
  auto opened = open_archive_for_data_output(options);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  read_blocks_ahead(reader, options);
  EntryWalker walker(reader);
  const NameSelection selection(options.names, options.excludes);
  ByteWriter& out = console.output();
  std::uint64_t printed = 0;
  std::unique_ptr<RebuildWorkers> rebuilders;
  if (reading_threads(options) >= 2) rebuilders = RebuildWorkers::start(reading_threads(options));
  EntrySequence sequence;
  // For errors met while walking, when earlier entries may still be queued: the sequence takes the
  // error and decides what is returned. After settle(true) nothing is queued, so errors there are
  // returned directly.
  auto fail = [&](CommandError error) -> std::unexpected<CommandError> {
    return std::unexpected(sequence.fail_with(std::move(error)));
  };
  auto check = [&](const EntryRecord& record, std::uint32_t crc, std::uint32_t stored) -> std::expected<void, CommandError> {
    // The bytes have already gone out by now, so a mismatch ends the command rather than holding
    // the entry back. The name comes from the archive and is made fit for a terminal before it is
    // shown.
    if (stored != crc) return fail_damaged(fmt::format("CRC mismatch in '{}': the archive is damaged.", terminal_safe_text(record.name)));
    ++printed;
    return {};
  };
  for (;;) {
    auto next = walker.next();
    if (!next) return fail(next.error());
    if (*next == nullptr) break;
    const EntryRecord& record = **next;
    if (record.is_folder) continue;
    if (!selection.selects(record.name)) {
      // The data lies between this record and the next, so it has to be passed over even when it
      // is not wanted. Folders have none.
      if (auto skipped = walker.skip_data(); !skipped) return fail(skipped.error());
      continue;
    }
    if (rebuilders && is_rebuildable_entry(record)) {
      auto taken = take_recomp_entry(reader, record);
      // Only an entry captured whole can leave this thread, since the worker has no access to the
      // reader. Its stored CRC was taken along with it, so the walker must not read it again.
      if (taken->whole()) {
        // Shared, because both the worker's task and the commit below need the job, and either may
        // be the last to let go of it.
        auto job = std::make_shared<PrintRebuild>(std::move(taken), record);
        auto commit = [&, job]() -> std::expected<void, CommandError> {
          // The bytes go out before the outcome is looked at, so a failed entry still prints what
          // was rebuilt, as direct decoding would.
          if (auto put = out.write_all(job->bytes); !put)
            return std::unexpected(wrap_io_error(put.error(), "Reading media data"));
          if (!job->crc) return std::unexpected(job->crc.error());
          if (!job->stored) return std::unexpected(job->stored.error());
          return check(job->record, *job->crc, *job->stored);
        };
        auto ticket = sequence.add(commit, [] {});
        rebuilders->submit([job, ticket] {
          job->run();
          // Completes without an error even if the rebuild failed: the job keeps its own errors,
          // and the commit reports them after writing the bytes.
          ticket->complete({});
        });
        // A failure of an earlier entry can surface here and stops the walk.
        if (auto shown = sequence.settle(false); !shown) return std::unexpected(shown.error());
        continue;
      }
      // Not captured whole: the remaining frames are read on this thread and the result goes
      // straight to the output, so everything queued has to be written first. The stored CRC is
      // then still in the archive, and the walker reads it.
      if (auto settled = sequence.settle(true); !settled) return std::unexpected(settled.error());
      auto crc = rebuild_captured_entry(taken->captured, &taken->frames, record, out, CANCEL_REQUESTED);
      if (!crc) return std::unexpected(crc.error());
      auto stored = walker.read_stored_crc();
      if (!stored) return std::unexpected(stored.error());
      if (auto checked = check(record, *crc, *stored); !checked) return std::unexpected(checked.error());
      continue;
    }
    // Standard output takes this entry's bytes only after every earlier one.
    if (auto settled = sequence.settle(true); !settled) return std::unexpected(settled.error());
    auto crc = extract_entry_data(walker.payload(), record, out, walker.buffer());
    if (!crc) return std::unexpected(crc.error());
    auto stored = walker.read_stored_crc();
    if (!stored) return std::unexpected(stored.error());
    if (auto checked = check(record, *crc, *stored); !checked) return std::unexpected(checked.error());
  }
  // Queued commits raise the printed count and use locals of this function, so they must all have
  // run before the count is tested.
  if (auto settled = sequence.settle(true); !settled) return std::unexpected(settled.error());
  rebuilders.reset();
  if (auto end = walker.finish(); !end) return std::unexpected(end.error());
  (void)out.flush();
  if (printed == 0) return no_match();
  return 0;
}

// Copies exactly `size` bytes of the current entry from a TAR stream, never
// more than the reader says is left of the entry's data.
// The entry's real bytes, the holes of a sparse file as zeros.
std::expected<void, CommandError> print_tar_data(TarStreamReader& tar, ByteWriter& out,
                                                 std::span<std::uint8_t> buffer) {
  for (;;) {
    auto got = read_tar_entry_data(tar, buffer);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return {};
    if (auto put = out.write_all(buffer.first(*got)); !put) return write_failure(put.error());
  }
}

// Reads the stream afresh from the start and picks entries by their headers, without using the
// entry list. Data of an entry that is not selected is left unread here, for the next header read
// to pass. Cancelling is checked once per entry.
std::expected<std::uint64_t, CommandError> print_tar(const JobOptions& options, bool gzipped, const NameSelection& selection,
                                                      ByteWriter& out) {
  auto opened = PosixForeignFile::open(options.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  TarStreamReader tar(open_tar_source(std::move(*opened), gzipped));
  std::vector<std::uint8_t> buffer(kPiece);
  std::uint64_t printed = 0;
  for (;;) {
    auto next = read_next_tar_header(tar);
    if (!next) return std::unexpected(next.error());
    if (!*next) return printed;
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
    const ForeignEntry& entry = **next;
    if (entry.is_dir || !selection.selects(entry.name)) continue;
    ++printed;
    if (auto copied = print_tar_data(tar, out, buffer); !copied) return std::unexpected(copied.error());
  }
}

// Follows the entry list and opens a reader for each selected entry. The recorded size sets how
// much is copied; an entry of size 0 writes nothing but still counts as printed.
std::expected<std::uint64_t, CommandError> print_zip(const JobOptions& options, const ForeignArchive& archive,
                                                     const NameSelection& selection, ByteWriter& out) {
  auto opened = PosixForeignFile::open(options.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  ForeignFile& file = **opened;
  std::vector<std::uint8_t> buffer(kPiece);
  std::uint64_t printed = 0;
  for (const ForeignEntry& entry : archive.entries) {
    if (entry.is_dir || !selection.selects(entry.name)) continue;
    auto reader = open_zip_entry_reader(file, entry);
    if (!reader) return std::unexpected(reader.error());
    std::uint64_t left = entry.size;
    while (left > 0) {
      // Never asks for more than is left: of 300,000 bytes, the first read may take 262,144, and
      // if it does, the next asks for 37,856.
      auto got = (*reader)->read(std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece))));
      if (!got) {
        // An interrupted read delivered nothing, so it is repeated with the same amount left.
        if (got.error().kind() == IoErrorKind::Interrupted) continue;
        return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
      }
      if (*got == 0) return fail_damaged("Unexpected end of the compressed data (the file is truncated).");
      BYTES_DONE.fetch_add(*got);
      if (auto put = out.write_all(std::span(buffer).first(*got)); !put) return write_failure(put.error());
      left -= *got;
    }
    ++printed;
  }
  return printed;
}

// Treats the file as a single entry, named by the first in the list, and returns 1 once the stream
// ends, even if it was empty, or 0 if the name is not selected.
std::expected<std::uint64_t, CommandError> print_gzip(const JobOptions& options, const ForeignArchive& archive,
                                                      const NameSelection& selection, ByteWriter& out) {
  if (archive.entries.empty() || !selection.selects(archive.entries.front().name)) return 0;
  auto opened = PosixForeignFile::open(options.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  auto decoder = open_gzip_reader(
      std::make_unique<OwningBufferedReader>(std::make_unique<OwningFileReader>(std::move(*opened))));
  std::uint8_t buffer[kGzipCopyBuffer];
  for (;;) {
    auto got = decoder->read(buffer);
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
    }
    if (*got == 0) return 1;
    if (auto put = out.write_all(std::span(buffer, *got)); !put)
      return std::unexpected(wrap_io_error(put.error(), "Decompressing the file"));
  }
}

CommandOutcome print_foreign(const JobOptions& options, CommandConsole& console) {
  auto archive = open_foreign_archive(options.archive_path);
  if (!archive) return std::unexpected(archive.error());
  const NameSelection selection(options.names, options.excludes);
  ByteWriter& out = console.output();
  std::expected<std::uint64_t, CommandError> printed;
  switch (archive->kind) {
    case ForeignKind::Zip: printed = print_zip(options, *archive, selection, out); break;
    case ForeignKind::Gzip: printed = print_gzip(options, *archive, selection, out); break;
    // Plain and gzipped TAR share one printer, which is told whether to decompress first.
    default: printed = print_tar(options, archive->kind == ForeignKind::TarGz, selection, out); break;
  }
  if (!printed) return std::unexpected(printed.error());
  if (auto flushed = out.flush(); !flushed)
    return std::unexpected(wrap_io_error(flushed.error(), "Writing the output"));
  // Printing nothing is an error only if names were asked for; an archive without file entries
  // otherwise succeeds with no output.
  if (*printed == 0 && !options.names.empty()) return no_match();
  return 0;
}

}  // namespace

// Whatever is not recognised as a foreign kind goes to the native reader, which then reports any
// failure to open it.
CommandOutcome run_print_command(const JobOptions& options, CommandConsole& console) {
  if (detect_foreign_kind(options.archive_path) != ForeignKind::None) return print_foreign(options, console);
  return print_native(options, console);
}

}  // namespace quobra
