#include "commands/extract_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "foreign/foreign_extract.h"
#include "foreign/foreign_kind.h"
#include "job/new_folders.h"
#include "job/safe_paths.h"
#include "job/staged_file.h"
#include "parallel_read/entry_sequence.h"
#include "parallel_read/parallel_reading.h"
#include "parallel_read/rebuild_workers.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/entry_decoder.h"
#include "qob_format/entry_record_reader.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// mkdir -p with mode 0777 before the umask; the text of the failure.
std::optional<std::string> create_folders(const std::string& path) {
  struct stat st {};
  // Most files go into a folder that is there already: one look suffices.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return ec.message();
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string(std::strerror(ENOTDIR));
  return std::nullopt;
}

void set_mtime(int fd, std::int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = seconds;
  times[1].tv_nsec = 0;
  ::futimens(fd, times);
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

void print_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// No exclude matches, and the names are empty or one of them matches.
bool is_selected(const JobOptions& options, std::string_view name) {
  for (const auto& pattern : options.excludes)
    if (match_entry_name(pattern, name)) return false;
  if (options.names.empty()) return true;
  for (const auto& pattern : options.names)
    if (match_entry_name(pattern, name)) return true;
  return false;
}

// The name a browser's selection places an entry under: without the
// selection's folder prefix (ASCII case ignored) when it begins with it.
std::string_view strip_folder_prefix(std::string_view name, const EntrySelection* selection) {
  if (!selection || selection->prefix.empty() || name.size() <= selection->prefix.size()) return name;
  const std::string& prefix = selection->prefix;
  if (!starts_with_ignoring_ascii_case(name, prefix)) return name;
  return name.substr(prefix.size());
}

// Writes one file's temporary through a 256 KiB buffer from `decode`, then
// checks it against the stored CRC-32, sets its time and mode and closes it,
// ready to be published; on any failure the temporary is removed. The same
// steps whichever thread runs them.
std::expected<void, CommandError> write_checked_file(
    StagedFile& file, const EntryRecord& record,
    const std::function<std::expected<std::uint32_t, CommandError>(ByteWriter&)>& decode,
    const std::function<std::expected<std::uint32_t, CommandError>()>& stored_crc) {
  const std::string& path = file.target();
  FdWriter raw(file.fd());
  BufferedWriter out(raw, kArchiveReadBufferSize);
  auto removed = [&](CommandError error) -> std::unexpected<CommandError> {
    file.discard();
    return std::unexpected(std::move(error));
  };
  auto crc = decode(out);
  if (!crc) return removed(std::move(crc.error()));
  if (auto flushed = out.flush(); !flushed)
    return removed(CommandError{CommandErrorKind::Fatal, fmt::format("Write error on '{}': {}", display_text(path),
                                                                      flushed.error().message())});
  auto stored = stored_crc();
  if (!stored) return removed(std::move(stored.error()));
  if (*stored != *crc)
    return removed(CommandError{
        CommandErrorKind::Damaged,
        fmt::format("CRC mismatch in '{}': the archive is damaged. The file was not kept.", terminal_safe_text(record.name))});
  if (static_cast<std::int64_t>(record.mtime) >= 0) set_mtime(file.fd(), static_cast<std::int64_t>(record.mtime));
  mode_t mode = static_cast<mode_t>((record.mode & 0777) | 0400);
  while (::fchmod(file.fd(), mode) != 0 && errno == EINTR) {
  }
  file.close();
  return {};
}

// A file rebuilt on a worker: its frames, stored CRC-32 and lease, and the
// temporary the reading thread created for it.
struct RebuildJob {
  RebuildJob(std::unique_ptr<TakenRecompEntry> taken_entry, std::shared_ptr<StagedFile> created,
             const EntryRecord& entry)
      : taken(std::move(taken_entry)), file(std::move(created)), record(entry) {}
  std::expected<void, CommandError> run() {
    auto done = write_checked_file(
        *file, record,
        [&](ByteWriter& out) { return rebuild_captured_entry(taken->captured, nullptr, record, out, CANCEL_REQUESTED); },
        [&] { return taken->stored_crc; });
    taken.reset();  // the frames and the lease go as soon as the file is done
    return done;
  }
  std::unique_ptr<TakenRecompEntry> taken;
  std::shared_ptr<StagedFile> file;
  EntryRecord record;
};

}  // namespace

CommandOutcome extract_archive(const JobOptions& options) { return extract_archive(options, nullptr); }

namespace {

CommandOutcome extract_once(const JobOptions& options, const EntrySelection* selection) {
  if (detect_foreign_kind(options.archive_path) != ForeignKind::None) {
    if (!selection) return extract_foreign_archive(options);
    ExtractConsole console;
    return extract_foreign_archive(options, selection, console);
  }
  auto start = std::chrono::steady_clock::now();
  const std::string destination = options.destination_dir.value_or(".");
  {
    struct stat st {};
    if (::stat(destination.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      return command_fail(CommandErrorKind::Fatal,
                          fmt::format("Destination '{}' is not a folder.", display_text(destination)));
  }
  auto opened = open_archive(options);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  read_blocks_ahead(reader, options);
  if (auto failed = create_folders(destination))
    return command_fail(CommandErrorKind::Fatal,
                        fmt::format("Cannot create destination '{}': {}", display_text(destination), *failed));

  std::vector<std::uint8_t> buffer(kArchiveReadBufferSize);
  FILES_DONE = 0;
  OverwriteMode policy = options.overwrite_mode;
  std::uint32_t warnings = 0;
  std::uint64_t matched = 0, files_written = 0, bytes_written = 0;
  // Distinct selected names met so far: a name stored twice must not make a
  // selection look complete while other names are still to come.
  std::set<std::string> selected_met;
  std::vector<DeferredFolder> deferred;
  const bool flat = options.command == CommandCode::ExtractFlat;
  auto warn = [&](const std::string& text) {
    print_warning(text);
    ++warnings;
  };
  // With two or more threads, Deflate rebuilds run on workers while later
  // entries are read; everything the run shows or counts stays in order.
  std::unique_ptr<RebuildWorkers> rebuilders;
  if (reading_threads(options) >= 2) rebuilders = RebuildWorkers::start(reading_threads(options));
  // Files written but not yet given their names: a later entry of the same
  // name waits for them, so that the policy sees what they leave.
  std::set<std::string> pending_targets;
  LeftoverCheck leftovers;
  EntrySequence sequence;
  auto fail = [&](CommandError error) -> std::unexpected<CommandError> {
    return std::unexpected(sequence.fail_with(std::move(error)));
  };
  // Before anything that shows, asks or changes what could not be undone.
  auto settle_all = [&]() { return sequence.settle(true); };
  // A file that can be created without a question, a warning or a new folder.
  auto plainly_new = [&](const std::vector<std::string>& parts) {
    if (!check_no_symlink_in_path(destination, parts)) return false;
    const std::string path = join_path_components(destination, parts);
    struct stat st {};
    if (::stat(parent_of(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (pending_targets.contains(path)) return false;
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  };

  // One record: written, refused or read past. Only errors that end the run
  // come back.
  auto handle_record = [&](const EntryRecord& record) -> std::expected<void, CommandError> {
    const std::string shown_name = terminal_safe_text(record.name);

    const bool selected = selection ? selection->names.contains(record.name) : is_selected(options, record.name);
    auto components = sanitize_entry_path(strip_folder_prefix(record.name, selection));
    if (!sequence.empty() && selected) {
      bool quiet_path = components && !record.is_folder;
      if (quiet_path) {
        std::vector<std::string> parts = *components;
        if (flat) parts = {parts.back()};
        quiet_path = plainly_new(parts);
      }
      if (!quiet_path) {
        if (auto settled = settle_all(); !settled) return settled;
      }
    }
    if (!components && selected) warn(fmt::format("Skipping unsafe entry '{}': {}", shown_name, components.error()));
    bool write_it = selected && components.has_value();

    if (write_it && selection) selected_met.insert(record.name);
    if (write_it && record.is_folder) {
      ++matched;
      if (!flat) {
        if (auto link = check_no_symlink_in_path(destination, *components); !link) {
          warn(fmt::format("Skipping '{}': {}", shown_name, link.error()));
        } else {
          std::string path = join_path_components(destination, *components);
          if (auto failed = create_folders(path))
            warn(fmt::format("Cannot create folder '{}': {}", display_text(path), *failed));
          else
            push_deferred_folder(deferred, path, static_cast<std::int64_t>(record.mtime));
        }
      }
      return {};
    }
    if (record.is_folder) return {};

    bool written = false;
    if (write_it) {
      ++matched;
      std::vector<std::string> parts = *components;
      if (flat) parts = {parts.back()};
      std::string path = join_path_components(destination, parts);
      std::optional<std::string> problem;
      // An existing file goes only in the rename that brings its complete
      // successor; otherwise nothing that appears at the path meanwhile is
      // replaced.
      Placement placement = Placement::KeepExisting;
      if (auto link = check_no_symlink_in_path(destination, parts); !link) {
        problem = link.error();
      } else if (auto failed = create_folders(parent_of(path))) {
        problem = fmt::format("cannot create folder '{}': {}", display_text(parent_of(path)), *failed);
      } else {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
          bool replace = false;
          if (policy == OverwriteMode::Ask) {
            switch (ask_overwrite(fmt::format("'{}' already exists. Overwrite?", display_text(path)))) {
              case OverwriteAnswer::Yes: replace = true; break;
              case OverwriteAnswer::All: replace = true; policy = OverwriteMode::Overwrite; break;
              case OverwriteAnswer::SkipAll: policy = OverwriteMode::Skip; break;
              default: break;
            }
          } else if (policy == OverwriteMode::Overwrite) {
            replace = true;
          }
          if (policy == OverwriteMode::Rename) {
            path = make_unique_path(path);
          } else if (replace) {
            if (S_ISDIR(st.st_mode))
              problem = "cannot replace existing file: a folder with that name exists";
            else
              placement = Placement::ReplaceExisting;
          } else {
            problem = "already exists (skipped)";
          }
        }
      }
      if (!problem) {
        // Before the run leaves temporaries of its own in the folder.
        auto found = leftovers.first_visit(parent_of(path));
        if (!found.empty()) {
          if (auto settled = settle_all(); !settled) return settled;
          for (const std::string& leftover : found) print_warning(fmt::format(kLeftoverWarning, display_text(leftover)));
        }
      }
      std::shared_ptr<StagedFile> created;
      if (!problem) {
        auto file = StagedFile::create(path);
        if (!file) {
          if (auto settled = settle_all(); !settled) return settled;
          warn(fmt::format("Cannot create '{}': {} - skipped", display_text(path), file.error().message()));
        } else {
          created = std::make_shared<StagedFile>(std::move(*file));
          pending_targets.insert(path);
        }
      }
      // A file written and checked takes its name, in archive order; then
      // the run shows and counts it.
      auto committed = [&, path, shown_name, size = record.size, created, placement]() -> std::expected<void, CommandError> {
        pending_targets.erase(path);
        if (auto placed = created->publish(placement); !placed) {
          if (placement == Placement::ReplaceExisting)
            warn(fmt::format("'{}': cannot replace existing file: {}", shown_name, placed.error().message()));
          else
            warn(fmt::format("Cannot create '{}': {} - skipped", display_text(path), placed.error().message()));
          return {};
        }
        ++files_written;
        FILES_DONE.fetch_add(1);
        bytes_written += size;
        if (selection) set_current_entry_name(display_text(path));
        if (!options.quiet) print_out(fmt::format("Extracting  {}   OK\n", terminal_safe_text(path)));
        return {};
      };
      auto undo = [created] { created->discard(); };
      if (problem) {
        warn(fmt::format("'{}': {}", shown_name, *problem));
      } else if (!created) {
      } else if (rebuilders && is_rebuildable_entry(record)) {
        written = true;
        const std::uint64_t read_before = BYTES_DONE.load();
        auto taken = take_recomp_entry(reader, record);
        if (taken->whole()) {
          // The progress shows this entry once its rebuild is done, not when it was read.
          const std::uint64_t read = BYTES_DONE.load();
          const std::uint64_t held = hold_progress(read > read_before ? read - read_before : 0);
          auto ticket = sequence.add(
              [committed, held] {
                release_progress(held);
                return committed();
              },
              [undo, held] {
                release_progress(held);
                undo();
              });
          auto job = std::make_shared<RebuildJob>(std::move(taken), created, record);
          rebuilders->submit([job, ticket] { ticket->complete(job->run()); });
        } else {
          auto done = write_checked_file(
              *created, record,
              [&](ByteWriter& out) {
                return rebuild_captured_entry(taken->captured, &taken->frames, record, out, CANCEL_REQUESTED);
              },
              [&] { return read_stored_crc(reader); });
          if (!done) return done;
          if (auto shown = sequence.add_done(committed, undo); !shown) return shown;
        }
      } else {
        auto done = write_checked_file(
            *created, record,
            [&](ByteWriter& out) { return extract_entry_data(reader.payload(), record, out, buffer); },
            [&] { return read_stored_crc(reader); });
        if (!done) return done;
        written = true;
        if (auto shown = sequence.add_done(committed, undo); !shown) return shown;
      }
    }
    if (!written) {
      if (auto skipped = skip_entry_data(reader, record, buffer); !skipped) return std::unexpected(skipped.error());
    }
    return {};
  };

  bool stopped_early = false;
  for (;;) {
    auto next = read_entry_record(reader.payload());
    if (!next) return fail(next.error());
    if (std::holds_alternative<EndRecord>(*next)) break;
    if (CANCEL_REQUESTED.load()) return fail(CommandError{CommandErrorKind::Fatal, "Cancelled."});
    if (auto handled = handle_record(std::get<EntryRecord>(*next)); !handled) return fail(handled.error());
    if (auto shown = sequence.settle(false); !shown) return std::unexpected(shown.error());
    // A browser's selection is complete: the rest of the archive is not read.
    if (selection && selected_met.size() >= selection->names.size()) {
      stopped_early = true;
      break;
    }
  }
  if (auto settled = settle_all(); !settled) return std::unexpected(settled.error());
  rebuilders.reset();
  if (!stopped_early) {
    if (auto end = verify_archive_end(reader); !end) return std::unexpected(end.error());
  }
  if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
  for (auto it = deferred.rbegin(); it != deferred.rend(); ++it) {
    if (it->mtime < 0) continue;
    int fd = ::open(it->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    set_mtime(fd, it->mtime);
    ::close(fd);
  }
  if (!options.names.empty() && matched == 0)
    return command_fail(CommandErrorKind::NoMatch, "No files in the archive match the given names.");
  if (!options.quiet) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    print_out(fmt::format("\nDone. {} files extracted, {}, {:.2f}s\n", files_written, format_size_binary(bytes_written),
                          seconds));
  }
  return static_cast<std::uint8_t>(warnings > 0 ? 1 : 0);
}

}  // namespace

CommandOutcome extract_archive(const JobOptions& options, const EntrySelection* selection) {
  // A wrong password shows only when the first record is decrypted, after
  // the destination was made: the folders made for the run go again.
  NewFolders made_for_this_run(options.destination_dir.value_or("."));
  CommandOutcome outcome = extract_once(options, selection);
  if (outcome || outcome.error().kind != CommandErrorKind::Password) made_for_this_run.keep();
  return outcome;
}

}  // namespace quobra
