#include "commands/add_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "adders/entry_encoder.h"
#include "adders/group_planner.h"
#include "adders/input_gathering.h"
#include "adders/parallel_adder.h"
#include "adders/pipelined_adder.h"
#include "commands/add_temporaries.h"
#include "job/overwrite_question.h"
#include "qob_archive/archive_output.h"
#include "qob_archive/archive_protection.h"
#include "qob_archive/archive_writer.h"
#include "qob_format/archive_format.h"
#include "qob_format/entry_record_writer.h"
#include "qob_archive/archive_lock.h"
#include "split/extractor_program.h"
#include "split/set_placement.h"
#include "split/volume_format.h"
#include "split/volume_lookup.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/path_parts.h"
#include "util/progress_state.h"
#include "util/stdout_text.h"
#include "util/usable_cores.h"

namespace quobra {

namespace {

// The engine each level writes: the level is the command line's choice, the
// engine the archive's byte.
PayloadEngine engine_for_level(LevelMode level) {
  switch (level) {
    case LevelMode::Store: return PayloadEngine::Stored;
    case LevelMode::Zstd: return PayloadEngine::ZstdStream;
    case LevelMode::Maximum: break;
  }
  return PayloadEngine::Blocks;
}

void print_out(const std::string& text) { (void)write_stdout_text(text); }

std::uint64_t file_size_or_zero(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

bool parallel_enabled(std::uint64_t threads) {
  if (threads < 2) return false;
  return std::getenv("QUOBRA_SEQ") == nullptr;
}

std::expected<std::optional<std::vector<std::uint8_t>>, CommandError> check_cover_bytes(
    const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes || bytes->empty()) return std::optional<std::vector<std::uint8_t>>{};
  const auto& b = *bytes;
  if (!is_cover_picture(b)) return command_fail(CommandErrorKind::Usage, "The cover must be a JPEG or PNG picture.");
  if (b.size() > kMaxCoverLength) return command_fail(CommandErrorKind::Usage, "The cover picture is too large (at most 4 MB).");
  return std::optional<std::vector<std::uint8_t>>(b);
}

CommandOutcome create_archive(const JobOptions& options) {
  auto start = std::chrono::steady_clock::now();
  BYTES_DONE = 0;
  BYTES_TOTAL = 0;
  BYTES_WRITTEN = 0;
  PROGRESS_PHASE = 1;
  FILES_DONE = 0;
  FILES_TOTAL = 0;

  std::optional<SfxStub> stub;
  std::string output_path = options.archive_path;
  if (options.make_sfx) {
    auto extractor = find_extractor();
    if (!extractor)
      return fail_fatal("A self-extracting archive cannot be made: the extractor program (oxtel) is not next to quobra; "
                   "the two must sit in the same folder.");
    stub = SfxStub{*extractor, file_size_or_zero(*extractor)};
    output_path = sfx_output_path(options.archive_path);
  }
  const std::string shown = display_text(output_path);
  // Over an archive reached through a symbolic link, the new archive takes
  // the place of the file the link leads to (beside it, where its own
  // temporaries go), and the link stays a link; a link that leads to no file
  // yet names where the archive goes. Messages name what was typed.
  const std::string typed_path = output_path;
  output_path = link_end_path(output_path);
  if (struct stat at {}; ::lstat(output_path.c_str(), &at) == 0 && S_ISLNK(at.st_mode)) {
    // A loop, or a link that cannot be followed: never replaced by the archive.
    struct stat end {};
    const int cause = ::stat(output_path.c_str(), &end) != 0 ? errno : ELOOP;
    return fail_fatal(fmt::format("Cannot create '{}': it is a symbolic link that cannot be followed ({}).", shown,
                                  os_error_text(cause)));
  }

  std::string parent(path_parent_folder(output_path));
  if (!parent.empty()) {
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail_fatal(fmt::format("Cannot create '{}': the folder '{}' does not exist.", shown, display_text(parent)));
  }
  // What a killed placement of this name left is put right first, so that
  // the name is seen as the archive it holds.
  if (auto settled = settle_before_writing(output_path); !settled) {
    if (settled.error().os_errno() == EBUSY) return std::unexpected(archive_being_changed(typed_path));
    return fail_fatal(fmt::format("Cannot create '{}': {}", shown, settled.error().message()));
  }
  // The archive's own name as typed; a volume name as it stands beside the
  // file the name leads to.
  auto shown_taken = [output_path, shown](const std::string& taken) {
    return taken == output_path ? shown : display_text(taken);
  };
  // A file at a later volume's name is somebody's own, not an archive.
  auto exists_message = [shown, shown_taken, output_path](const std::string& taken) {
    if (taken != output_path)
      return fmt::format(
          "Cannot create '{}': the volume name '{}' is taken by a file that is not part of this archive;\nuse -o+ to "
          "replace that file, or choose another name.",
          shown, shown_taken(taken));
    return fmt::format(
        "Archive '{}' already exists. Adding to an existing archive is not supported;\nuse -o+ to overwrite it, or "
        "choose another name.",
        shown_taken(taken));
  };
  // Only overwriting that was asked for lets the finished archive replace a
  // file at its name; otherwise one that appears while this run writes (a
  // second add of the same name) is kept and this run refused as here. A
  // split archive's second volume name counts as its name: a file there
  // that no archive of the stem owns is somebody's, not a volume to write
  // over (one that an archive owns is refused when the output opens).
  ArchiveNaming naming =
      options.overwrite_mode == OverwriteMode::Overwrite ? ArchiveNaming::OverwriteName : ArchiveNaming::ClaimNewName;
  struct stat existing {};
  std::string taken;
  if (::stat(output_path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return fail_fatal(fmt::format("'{}' is a folder, not an archive file.", shown));
    taken = output_path;
  } else if (const std::string second = volume_file_name(output_path, 2);
             options.volume_size && ::lstat(second.c_str(), &existing) == 0 &&
             !find_other_volume_owner(output_path, true)) {
    taken = second;
  }
  if (!taken.empty()) {
    if (options.overwrite_mode == OverwriteMode::Skip || options.overwrite_mode == OverwriteMode::Rename)
      return fail_fatal(exists_message(taken));
    if (options.overwrite_mode == OverwriteMode::Ask) {
      auto answer = ask_overwrite(
          taken == output_path
              ? fmt::format("Archive '{}' already exists. Overwrite it?", shown)
              : fmt::format("The volume name '{}' is taken by a file that is not part of this archive. Replace it?",
                            shown_taken(taken)));
      if (answer != OverwriteAnswer::Yes && answer != OverwriteAnswer::All) return fail_fatal(exists_message(taken));
      naming = ArchiveNaming::OverwriteName;
    }
  }

  // What a killed run of the same output left, on a file system without
  // nameless files, is named but stays: this run did not make it.
  std::uint32_t leftovers = 0;
  for (const std::string& left : find_add_leftovers(output_path)) {
    std::fputs(fmt::format("WARNING: '{}' was left by an earlier add of this archive that was stopped; it is not "
                           "part of any archive and can be removed.\n",
                           display_text(left))
                   .c_str(),
               stderr);
    ++leftovers;
  }
  GatheredInputs gathered = gather_inputs(options, output_path);
  if (CANCEL_REQUESTED.load()) return fail_fatal("Cancelled.");
  if (gathered.entries.empty())
    return command_fail(CommandErrorKind::NoMatch, "No files to add: nothing matched the given names.");
  std::uint64_t total = 0, files = 0;
  for (const auto& e : gathered.entries)
    if (!e.folder) {
      total += e.size;
      ++files;
    }
  BYTES_TOTAL = total;
  FILES_TOTAL = files;

  auto protection = prepare_protection(options);
  if (!protection) return std::unexpected(protection.error());
  auto cover = check_cover_bytes(options.cover_picture);
  if (!cover) return std::unexpected(cover.error());

  ArchiveOutputPlan output_plan{.path = output_path,
                                .header = {},
                                .stub = stub,
                                .naming = naming,
                                .name_taken_message = exists_message,
                                .quiet = options.quiet,
                                .read_lock = {}};
  output_plan.header.engine = engine_for_level(options.level_mode);
  output_plan.header.cover = std::move(*cover);
  if (options.volume_size) output_plan.header.volume_size = std::max<std::uint64_t>(*options.volume_size, kMinVolumeSize);
  const std::optional<std::uint64_t> volume_size = output_plan.header.volume_size;
  auto output = ArchiveOutput::open(std::move(output_plan), *protection);
  if (!output) return std::unexpected(output.error());

  std::uint64_t threads = options.threads;
  if (threads == 0) threads = usable_cores();
  EncodeFlags flags;
  flags.media_enabled = options.filter_mode != FilterMode::Off && options.level_mode != LevelMode::Store;
  flags.recompression_enabled =
      flags.media_enabled && (options.level_mode == LevelMode::Maximum || options.zstd_level >= 15);
  FILES_DONE = 0;
  PROGRESS_PHASE = 2;

  std::vector<std::size_t> order(gathered.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  AddStats stats;
  std::unique_ptr<VolumeWriter> finished_volumes;
  if (options.level_mode == LevelMode::Maximum) {
    auto plan = plan_maximum_groups(gathered.entries, options.quiet, flags.recompression_enabled, threads);
    if (!plan) return std::unexpected(plan.error());
    auto added = add_entries_parallel(output->take_sink(), *plan, gathered.entries, options, flags,
                                      parallel_enabled(threads), output_path);
    if (!added) return std::unexpected(added.error());
    stats = added->stats;
    PROGRESS_PHASE = 3;
    auto finished = ArchiveOutput::finish(std::move(added->sink));
    if (!finished) return std::unexpected(finished.error());
    finished_volumes = std::move(*finished);
  } else {
    // With one thread the stream is coded on this one, without the library's
    // workers.
    auto created = output->take_writer(
        {.level = options.zstd_level, .workers = threads >= 2 ? static_cast<std::uint32_t>(threads) : 0u});
    if (!created) return std::unexpected(created.error());
    std::unique_ptr<ArchiveWriter> writer = std::move(*created);
    auto added = parallel_enabled(threads)
                     ? add_entries_pipelined(*writer, gathered.entries, order, options, flags, threads, output_path,
                                             stats)
                     : add_entries_sequential(*writer, gathered.entries, order, options, flags, stats);
    if (!added) return std::unexpected(added.error());
    PROGRESS_PHASE = 3;
    if (auto put = write_end_record(*writer, stats.entries_written); !put)
      return std::unexpected(wrap_io_error(put.error(), "Write error"));
    auto finished = ArchiveOutput::finish(std::move(writer));
    if (!finished) return std::unexpected(finished.error());
    finished_volumes = std::move(*finished);
  }
  // The last moment a cancel can still leave nothing behind: the volumes
  // take their final names next.
  if (CANCEL_REQUESTED.load()) return fail_fatal("Cancelled.");
  auto volume_count = output->place(std::move(finished_volumes));
  if (!volume_count) return std::unexpected(volume_count.error());

  std::uint64_t archive_size = 0;
  for (std::uint32_t n = 1; n <= *volume_count; ++n) archive_size += file_size_or_zero(volume_file_name(output_path, n));
  if (!options.quiet) {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double ratio = stats.bytes == 0 ? 100.0 : static_cast<double>(archive_size) * 100.0 / static_cast<double>(stats.bytes);
    std::string summary = fmt::format("\nDone. {} entries, {} -> {} ({:.1f}%), {:.2f}s{}\n", stats.entries_written,
                                      format_size_binary(stats.bytes), format_size_binary(archive_size), ratio, seconds,
                                      protection->password ? ", encrypted" : "");
    if (*volume_count > 1)
      summary += fmt::format("The archive is split into {} files of {}.\n", *volume_count,
                             format_size_decimal(*volume_size));
    if (stub) summary += fmt::format("Self-extracting archive: {}\n", shown);
    if (stats.media_filtered) summary += fmt::format("{} media file(s) were compressed with media filters.\n", stats.media_filtered);
    if (stats.recompressed)
      summary += fmt::format("{} office/PDF/gzip file(s) had their Deflate streams recompressed.\n", stats.recompressed);
    print_out(summary);
  }
  return static_cast<std::uint8_t>(leftovers + gathered.warnings + stats.skipped != 0 ? 1 : 0);
}

}  // namespace quobra
