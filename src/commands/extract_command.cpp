#include "commands/extract_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "foreign/foreign_extract.h"
#include "foreign/foreign_kind.h"
#include "job/file_placer.h"
#include "job/new_folders.h"
#include "parallel_read/entry_sequence.h"
#include "parallel_read/parallel_reading.h"
#include "parallel_read/rebuild_workers.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/entry_decoder.h"
#include "qob_archive/entry_walker.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/open_file_limit.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

using Decode = std::function<std::expected<std::uint32_t, CommandError>(ByteWriter&)>;
using StoredCrc = std::function<std::expected<std::uint32_t, CommandError>()>;

// Writes one file's staged copy through a 256 KiB buffer from `decode`,
// checks it against the stored CRC-32 and seals it with the record's time
// and mode, ready to be published; on any failure the staged copy is
// removed. The same steps whichever thread runs them.
std::expected<void, CommandError> write_checked_file(StagedFile& file, const EntryRecord& record, const Decode& decode,
                                                     const StoredCrc& stored_crc) {
  FdWriter raw(file.fd());
  BufferedWriter out(raw, kArchiveReadBufferSize);
  auto removed = [&](CommandError error) -> std::unexpected<CommandError> {
    file.discard();
    return std::unexpected(std::move(error));
  };
  auto crc = decode(out);
  if (!crc) return removed(std::move(crc.error()));
  if (auto flushed = out.flush(); !flushed)
    return removed({CommandErrorKind::Fatal,
                    fmt::format("Write error on '{}': {}", display_text(file.target()), flushed.error().message())});
  auto stored = stored_crc();
  if (!stored) return removed(std::move(stored.error()));
  if (*stored != *crc)
    return removed({CommandErrorKind::Damaged,
                    fmt::format("CRC mismatch in '{}': the archive is damaged. The file was not kept.",
                                terminal_safe_text(record.name))});
  file.seal(static_cast<std::int64_t>(record.mtime), record.mode);
  return {};
}

// Every file held for its turn keeps its descriptor (an unnamed file has
// nothing else): what this process may open less 768 for the archive's
// volumes, the workers' own and a window's, so 256 under a limit of 1024,
// and at most 16,384. Behind one slow rebuild, the reading and the other
// rebuilds go on that far.
std::size_t held_file_bound(std::uint64_t limit) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(limit > 832 ? limit - 768 : 64, 64, 16384));
}

// A file rebuilt on a worker: its frames, stored CRC-32 and lease, and the
// staged file the reading thread placed for it.
struct RebuildJob {
  std::unique_ptr<TakenRecompEntry> taken;
  std::shared_ptr<PlacedFile> placed;
  EntryRecord record;
  std::expected<void, CommandError> run() {
    auto done = write_checked_file(
        placed->file, record,
        [&](ByteWriter& out) { return rebuild_captured_entry(taken->captured, nullptr, record, out, CANCEL_REQUESTED); },
        [&] { return taken->stored_crc; });
    taken.reset();  // the frames and the lease go as soon as the file is done
    return done;
  }
};

// Folders made while earlier entries were still in flight, one of which
// then failed: the run ends as if it had stopped at that entry, so they go
// again, the last made first, once the files undone in them are gone.
class AbandonedFolders {
 public:
  AbandonedFolders() = default;
  AbandonedFolders(const AbandonedFolders&) = delete;
  AbandonedFolders& operator=(const AbandonedFolders&) = delete;
  ~AbandonedFolders() {
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) (void)::rmdir(it->c_str());
  }
  void add(const std::vector<std::string>& made) { paths_.insert(paths_.end(), made.begin(), made.end()); }

 private:
  std::vector<std::string> paths_;
};

// One native extraction after the archive was opened and the destination
// made: each record written, refused or read past. With two or more
// threads, Deflate rebuilds run on workers while later records are read;
// what the run shows, asks and counts stays in archive order, through the
// placer's wait for the entries still held. Folders are made when their
// records are met, without that wait. One thread; the walker and the
// console must outlive it.
class NativeExtraction {
 public:
  NativeExtraction(const JobOptions& options, const EntrySelection* selection, EntryWalker& walker,
                   ExtractConsole& console)
      : options_(options),
        walker_(walker),
        reader_(walker.reader()),
        rebuilders_(reading_threads(options) >= 2 ? RebuildWorkers::start(reading_threads(options)) : nullptr),
        placer_(
            console, options, selection, kNativeWording, [this] { return settle_before_output(); },
            [this](std::vector<std::string> made) { hold_folders(std::move(made)); }) {}

  // Only errors that end the run come back.
  std::expected<void, CommandError> take(const EntryRecord& record) {
    // Past the bound on held files the run waits for the oldest ones, the
    // workers going on with the rest.
    if (sequence_.size() >= held_file_bound_ && !settle_held_files()) return std::unexpected(*held_failure_);
    auto components = placer_.select(record.name);
    std::optional<PlacedFile> placed;
    if (components && record.is_folder && options_.command != CommandCode::ExtractFlat)
      placer_.place_folder(record.name, *components, static_cast<std::int64_t>(record.mtime));
    else if (components && !record.is_folder)
      placed = placer_.place_file(record.name, std::move(*components));
    if (held_failure_) return std::unexpected(*held_failure_);
    if (placed) {
      if (auto done = write(record, std::make_shared<PlacedFile>(std::move(*placed))); !done) return done;
    } else if (!record.is_folder) {
      if (auto skipped = walker_.skip_data(); !skipped) return std::unexpected(skipped.error());
    }
    return sequence_.settle(false);
  }

  // A browser's selection is complete: the rest of the archive is not read.
  bool selection_complete() const { return placer_.selection_complete(); }

  CommandError fail(CommandError error) { return sequence_.fail_with(std::move(error)); }

  CommandOutcome finish(std::chrono::steady_clock::time_point started, bool read_to_end) {
    if (auto settled = sequence_.settle(true); !settled) return std::unexpected(settled.error());
    rebuilders_.reset();
    if (read_to_end) {
      if (auto end = walker_.finish(); !end) return std::unexpected(end.error());
    }
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
    placer_.keep_folders();
    placer_.set_folder_times();
    if (auto matched = placer_.check_matched(); !matched) return std::unexpected(matched.error());
    placer_.show_summary(started);
    return placer_.console().exit_status();
  }

 private:
  // Writes a placed file here or on a worker; it is published in archive
  // order.
  std::expected<void, CommandError> write(const EntryRecord& record, std::shared_ptr<PlacedFile> placed) {
    auto commit = [this, placed, size = record.size]() -> std::expected<void, CommandError> {
      placer_.publish(*placed, size);
      return {};
    };
    auto undo = [placed] { placed->file.discard(); };
    if (rebuilders_ && is_rebuildable_entry(record)) {
      const std::uint64_t read_before = BYTES_DONE.load();
      auto taken = take_recomp_entry(reader_, record);
      if (taken->whole()) {
        // The progress shows this entry once its rebuild is done, not when it was read.
        const std::uint64_t read = BYTES_DONE.load();
        const std::uint64_t held = hold_progress(read > read_before ? read - read_before : 0);
        auto ticket = sequence_.add(
            [commit, held] {
              release_progress(held);
              return commit();
            },
            [undo, held] {
              release_progress(held);
              undo();
            });
        auto job = std::make_shared<RebuildJob>(RebuildJob{std::move(taken), placed, record});
        rebuilders_->submit([job, ticket] { ticket->complete(job->run()); });
        return {};
      }
      auto done = write_checked_file(
          placed->file, record,
          [&](ByteWriter& out) {
            return rebuild_captured_entry(taken->captured, &taken->frames, record, out, CANCEL_REQUESTED);
          },
          [&] { return read_stored_crc(reader_); });
      if (!done) return done;
      return sequence_.add_done(commit, undo);
    }
    auto done = write_checked_file(
        placed->file, record,
        [&](ByteWriter& out) { return extract_entry_data(reader_.payload(), record, out, walker_.buffer()); },
        [&] { return read_stored_crc(reader_); });
    if (!done) return done;
    return sequence_.add_done(commit, undo);
  }

  // Before the placer shows, asks or makes something: every entry still
  // held is finished and shown first; the first failure among them ends the
  // run.
  bool settle_before_output() {
    if (held_failure_) return false;
    if (auto settled = sequence_.settle(true); !settled) held_failure_ = std::move(settled.error());
    return !held_failure_;
  }

  bool settle_held_files() {
    if (held_failure_) return false;
    if (auto settled = sequence_.settle_below(held_file_bound_); !settled) held_failure_ = std::move(settled.error());
    return !held_failure_;
  }

  // Folders made ahead of entries still in flight take their place among
  // them: undone with the entries after an earlier failure.
  void hold_folders(std::vector<std::string> made) {
    if (sequence_.empty()) return;
    auto paths = std::make_shared<std::vector<std::string>>(std::move(made));
    (void)sequence_.add_done([]() -> std::expected<void, CommandError> { return {}; },
                             [this, paths] { abandoned_.add(*paths); });
  }

  const JobOptions& options_;
  // Given back when the run ends, after everything that holds a file.
  const RaisedOpenFileLimit open_files_;
  const std::size_t held_file_bound_ = held_file_bound(open_files_.limit());
  EntryWalker& walker_;
  ArchiveReader& reader_;
  // The workers outlive the sequence, which waits for what they still do
  // when the run ends early.
  std::unique_ptr<RebuildWorkers> rebuilders_;
  FilePlacer placer_;
  // Declared before the sequence, whose undoing on the way out fills it.
  AbandonedFolders abandoned_;
  EntrySequence sequence_;
  std::optional<CommandError> held_failure_;
};

CommandOutcome extract_once(const JobOptions& options, const EntrySelection* selection, ExtractConsole& console) {
  if (detect_foreign_kind(options.archive_path) != ForeignKind::None)
    return extract_foreign_archive(options, selection, console);
  const auto started = std::chrono::steady_clock::now();
  const std::string destination = options.destination_dir.value_or(".");
  if (auto refused = check_destination(destination); !refused) return std::unexpected(refused.error());
  auto opened = open_archive(options);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  read_blocks_ahead(reader, options);
  if (auto made = create_destination(destination); !made) return std::unexpected(made.error());
  FILES_DONE = 0;
  EntryWalker walker(reader);
  NativeExtraction run(options, selection, walker, console);
  for (;;) {
    auto next = walker.next();
    if (!next) return std::unexpected(run.fail(next.error()));
    if (*next == nullptr) return run.finish(started, true);
    if (CANCEL_REQUESTED.load()) return std::unexpected(run.fail({CommandErrorKind::Fatal, "Cancelled."}));
    if (auto taken = run.take(**next); !taken) return std::unexpected(run.fail(taken.error()));
    if (run.selection_complete()) return run.finish(started, false);
  }
}

}  // namespace

CommandOutcome extract_archive(const JobOptions& options) { return extract_archive(options, nullptr); }

CommandOutcome extract_archive(const JobOptions& options, const EntrySelection* selection) {
  ExtractConsole console;
  return extract_archive(options, selection, console);
}

CommandOutcome extract_archive(const JobOptions& options, const EntrySelection* selection, ExtractConsole& console) {
  // The destination is made before the first record is read (a wrong
  // password shows only then): a run that fails, or that could write
  // nothing it met, takes the folders it made for it along while they are
  // empty.
  NewFolders made_for_this_run(options.destination_dir.value_or("."));
  CommandOutcome outcome = extract_once(options, selection, console);
  if (outcome && *outcome == 0) made_for_this_run.keep();
  return outcome;
}

}  // namespace quobra
