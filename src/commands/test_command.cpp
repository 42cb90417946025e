/*
 * Checks an archive by reading every file's data and discarding it, comparing checksums where the
 * format gives them. Foreign archives (ZIP, gzip, TAR) are read on the calling thread by one
 * function for each format, which fill a shared tally. A native archive is walked record by
 * record: Deflate rebuilds may go to workers, while other entries are checked in place. Both kinds
 * of result pass through one sequence, which runs the reports in archive order. Cancellation and
 * progress go through the process-wide CANCEL_REQUESTED and BYTES_DONE.
 */
#include "commands/test_command.h"

#include <fmt/format.h>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "foreign/foreign_kind.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"
#include "parallel_read/entry_sequence.h"
#include "parallel_read/parallel_reading.h"
#include "parallel_read/rebuild_workers.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/entry_decoder.h"
#include "qob_archive/entry_walker.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/memory_streams.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// The most that one read of foreign data asks for; test_gzip also takes a piece shorter than this
// as the end of the stream.
constexpr std::size_t kForeignPiece = 262144;

// A Deflate-recompressed entry checked on a worker: rebuilt, counted and
// compared with its stored CRC-32.
struct TestRebuild {
  // The record is copied because the job runs and is reported after the walker has moved on to
  // later entries.
  TestRebuild(std::unique_ptr<TakenRecompEntry> taken_entry, const EntryRecord& entry)
      : taken(std::move(taken_entry)), record(entry) {}
  std::expected<void, CommandError> run() {
    DiscardingWriter discard;
    auto crc = rebuild_captured_entry(taken->captured, nullptr, record, discard, CANCEL_REQUESTED);
    // The stored CRC is moved out before the reset destroys its owner. Dropping the captured data
    // here frees it as soon as the rebuild ends, rather than when the entry's turn to be reported
    // comes.
    auto stored = std::move(taken->stored_crc);
    taken.reset();
    if (!crc) return std::unexpected(crc.error());
    if (!stored) return std::unexpected(stored.error());
    matches = *stored == *crc;
    return {};
  }
  std::unique_ptr<TakenRecompEntry> taken;
  EntryRecord record;
  // Means something only after run() succeeded; a mismatch is a result here, not an error.
  bool matches = false;
};

// What a foreign test counts: files read, and ZIP entries whose CRC-32 did
// not match (TAR entries carry none; a gzip member checks its own trailer).
struct ForeignTally {
  std::uint64_t files = 0;
  std::uint32_t mismatches = 0;
};

std::expected<void, CommandError> test_tar(const JobOptions& options, bool gzipped, ForeignTally& tally) {
  auto opened = PosixForeignFile::open(options.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  TarStreamReader tar(open_tar_source(std::move(*opened), gzipped));
  std::vector<std::uint8_t> buffer(kForeignPiece);
  for (;;) {
    auto next = read_next_tar_header(tar);
    if (!next) return std::unexpected(next.error());
    // A null entry marks the end of the archive, the only way this function succeeds.
    if (!*next) return {};
    if (CANCEL_REQUESTED.load()) return fail_cancelled();
    const ForeignEntry& entry = **next;
    if (entry.is_dir) continue;
    ++tally.files;
    // Holes of a sparse file are not read; its stored segments are.
    for (;;) {
      // The limit is left open, so the buffer alone bounds a piece; a piece of length zero ends
      // the entry and leads to the next header.
      auto piece = read_tar_piece(tar, buffer, UINT64_MAX);
      if (!piece) return std::unexpected(piece.error());
      if (piece->length == 0) break;
      BYTES_DONE.fetch_add(piece->length);
      if (CANCEL_REQUESTED.load()) return fail_cancelled();
    }
  }
}

std::expected<void, CommandError> test_zip(const JobOptions& options, const ForeignArchive& archive,
                                           ForeignTally& tally, CommandConsole& console) {
  auto opened = PosixForeignFile::open(options.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  // The layout of all entries is checked before any data is read, so a bad one fails the test with
  // no file reported.
  if (auto layout = check_zip_layout(**opened, archive.entries, archive.index_offset); !layout)
    return std::unexpected(layout.error());
  std::vector<std::uint8_t> buffer(kForeignPiece);
  for (const ForeignEntry& entry : archive.entries) {
    if (CANCEL_REQUESTED.load()) return fail_cancelled();
    if (entry.is_dir) continue;
    auto reader = open_zip_entry_reader(**opened, entry);
    if (!reader) return std::unexpected(reader.error());
    Crc32 crc;
    std::uint64_t left = entry.size;
    // Reads exactly the size recorded for the entry: 600000 bytes take at least three reads, of
    // 262144, 262144 and 75712 bytes when each is filled. An empty entry skips the loop, and its
    // CRC is that of no data.
    while (left > 0) {
      auto got = (*reader)->read(std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, kForeignPiece))));
      if (!got) {
        // An interrupted read gave no bytes, so it is repeated with the count left unchanged.
        if (got.error().kind() == IoErrorKind::Interrupted) continue;
        return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
      }
      if (*got == 0) return fail_damaged("Unexpected end of the compressed data (the file is truncated).");
      crc.update(std::span(buffer).first(*got));
      BYTES_DONE.fetch_add(*got);
      left -= *got;
      if (CANCEL_REQUESTED.load()) return fail_cancelled();
    }
    ++tally.files;
    const bool matches = crc.value() == entry.crc32;
    // A mismatch is counted and the loop goes on, so one damaged file does not hide others; read
    // errors and truncation end the test at once.
    if (!matches) ++tally.mismatches;
    const std::string mismatch = fmt::format("{}: CRC mismatch, the file is damaged", terminal_safe_text(entry.name));
    // A quiet caller (a window's job) still learns which files are damaged.
    if (options.quiet) {
      if (!matches) record_warning(mismatch);
      continue;
    }
    if (matches)
      console.line(fmt::format("Testing     {}   OK\n", terminal_safe_text(entry.name)));
    else
      console.warning(mismatch);
  }
  return {};
}

std::expected<void, CommandError> test_gzip(const JobOptions& options, ForeignTally& tally) {
  auto opened = PosixForeignFile::open(options.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  auto decoder = open_gzip_reader(
      std::make_unique<OwningBufferedReader>(std::make_unique<OwningFileReader>(std::move(*opened))));
  std::vector<std::uint8_t> buffer(kForeignPiece);
  for (;;) {
    if (CANCEL_REQUESTED.load()) return fail_cancelled();
    auto got = read_up_to(*decoder, buffer);
    if (!got) return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
    BYTES_DONE.fetch_add(*got);
    // A stream of exactly 524288 bytes fills the buffer twice and ends on a third read of zero
    // bytes.
    if (*got < buffer.size()) break;
  }
  tally.files = 1;
  return {};
}

CommandOutcome test_foreign(const JobOptions& options, CommandConsole& console) {
  auto archive = open_foreign_archive(options.archive_path);
  if (!archive) return std::unexpected(archive.error());
  clear_warnings();
  // Counted as the bytes the entries give, which in a compressed archive
  // are many more than its own.
  std::uint64_t total = 0;
  for (const ForeignEntry& entry : archive->entries)
    if (!entry.is_dir && !entry.is_link) total += entry.size;
  BYTES_DONE.store(0);
  // At least 1, so the total is not zero for an archive that holds only folders, links or empty
  // files.
  BYTES_TOTAL.store(std::max<std::uint64_t>(total, 1));
  ForeignTally tally;
  std::expected<void, CommandError> tested;
  switch (archive->kind) {
    case ForeignKind::Zip: tested = test_zip(options, *archive, tally, console); break;
    case ForeignKind::Gzip: tested = test_gzip(options, tally); break;
    // TAR with and without gzip share one reader, and only the flag differs.
    default: tested = test_tar(options, archive->kind == ForeignKind::TarGz, tally); break;
  }
  if (!tested) return std::unexpected(tested.error());
  if (!options.quiet) console.line(fmt::format("\nDone. {} file(s) read and checked.\n", tally.files));
  // CRC mismatches give the outcome 1, not an error, unlike a native archive, where they end in a
  // Damaged error.
  return static_cast<std::uint8_t>(tally.mismatches != 0 ? 1 : 0);
}

}  // namespace

CommandOutcome run_test_command(const JobOptions& options, CommandConsole& console) {
  if (detect_foreign_kind(options.archive_path) != ForeignKind::None) return test_foreign(options, console);
  auto opened = open_archive(options);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  read_blocks_ahead(reader, options);
  EntryWalker walker(reader);
  std::uint64_t records = 0, failures = 0;
  // With two or more threads, Deflate rebuilds are checked on workers while
  // later entries are read; the lines come out in archive order.
  std::unique_ptr<RebuildWorkers> rebuilders;
  // Below two threads this stays null, and rebuildable entries take the in-place branches further
  // down.
  if (reading_threads(options) >= 2) rebuilders = RebuildWorkers::start(reading_threads(options));
  EntrySequence sequence;
  // Errors met while reading pass through the sequence, which may still hold earlier entries not
  // yet reported, and the error it gives back is the one returned.
  auto fail = [&](CommandError error) -> std::unexpected<CommandError> {
    return std::unexpected(sequence.fail_with(std::move(error)));
  };
  // Run by the sequence when an entry's turn comes. A mismatch only raises the count and returns
  // success, so later entries are still tested; its line is shown even when quiet.
  auto report = [&](const std::string& name, bool matches) -> std::expected<void, CommandError> {
    if (matches) {
      if (!options.quiet) console.line(fmt::format("Testing   {}   OK\n", terminal_safe_text(name)));
    } else {
      ++failures;
      console.problem(fmt::format("Testing   {}   FAILED (CRC mismatch)\n", terminal_safe_text(name)));
    }
    return {};
  };
  for (;;) {
    auto next = walker.next();
    if (!next) return fail(next.error());
    if (*next == nullptr) {
      // Everything pending must be settled before the checks below, because a worker's mismatch
      // enters the failure count only when its report runs.
      if (auto settled = sequence.settle(true); !settled) return std::unexpected(settled.error());
      rebuilders.reset();
      if (auto ok = walker.finish(); !ok) return std::unexpected(ok.error());
      // Folders are included in this count, since a record is counted before folders are skipped.
      if (walker.end_count() != records) return command_fail(CommandErrorKind::Damaged, "Entry count mismatch: the archive is damaged.");
      if (CANCEL_REQUESTED.load()) return fail_cancelled();  // asked to stop: never reported intact
      if (failures != 0)
        return command_fail(CommandErrorKind::Damaged, fmt::format("{} file(s) failed the CRC check.", failures));
      if (!options.quiet)
        console.line(fmt::format("\nAll OK ({} entries){}\n", records, reader.encrypted ? " - authentication verified" : ""));
      return 0;
    }
    const EntryRecord& record = **next;
    ++records;
    if (record.is_folder) continue;
    std::uint32_t crc = 0;
    std::optional<std::uint32_t> stored;  // read with plain data, after decoded data
    if (rebuilders && is_rebuildable_entry(record)) {
      const std::uint64_t read_before = BYTES_DONE.load();
      auto taken = take_recomp_entry(reader, record);
      if (taken->whole()) {
        // The progress shows this entry once its rebuild is done, not when it was read.
        const std::uint64_t read = BYTES_DONE.load();
        // Holds back only what reading this entry added: from 1000 to 5000 bytes done, 4000 are
        // held. The comparison keeps the unsigned subtraction from wrapping.
        const std::uint64_t held = hold_progress(read > read_before ? read - read_before : 0);
        // Shared by the worker that fills in the result and the report that reads it later.
        auto job = std::make_shared<TestRebuild>(std::move(taken), record);
        // The place in the order is taken on this thread before the job is submitted, so workers
        // may finish in any order. Both callbacks release the held progress, the second without a
        // report.
        auto ticket = sequence.add(
            [&, job, held] {
              release_progress(held);
              return report(job->record.name, job->matches);
            },
            [held] { release_progress(held); });
        rebuilders->submit([job, ticket] { ticket->complete(job->run()); });
        if (auto shown = sequence.settle(false); !shown) return std::unexpected(shown.error());
        continue;
      }
      // An entry not captured whole is rebuilt on this thread, with the frames passed in as well;
      // a worker gets null there, since this loop goes on reading the archive meanwhile.
      DiscardingWriter discard;
      auto got = rebuild_captured_entry(taken->captured, &taken->frames, record, discard, CANCEL_REQUESTED);
      if (!got) return fail(got.error());
      crc = *got;
    } else if (!record.filter) {
      // Plain data needs no decoding: its CRC comes with reading past it.
      auto got = walker.skip_data_unchecked();
      if (!got) return fail(got.error());
      crc = *got->data_crc;
      stored = got->stored_crc;
    } else {
      DiscardingWriter discard;
      auto got = extract_entry_data(walker.payload(), record, discard, walker.buffer());
      if (!got) return fail(got.error());
      crc = *got;
    }
    // Still unset after decoding in place, when the stored CRC comes next from the walker; it must
    // be read before moving to the next record.
    if (!stored) {
      auto read = walker.read_stored_crc();
      if (!read) return fail(read.error());
      stored = *read;
    }
    // Entries checked in place queue too: a plain file after a pending rebuild waits for that
    // rebuild's line. The name and result are captured by value because the report may run after
    // this iteration is over.
    if (auto shown = sequence.add_done([&, name = record.name, matches = *stored == crc] { return report(name, matches); },
                                       [] {});
        !shown)
      return std::unexpected(shown.error());
    if (auto shown = sequence.settle(false); !shown) return std::unexpected(shown.error());
  }
}

}  // namespace quobra
