#include "archiver/compress_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "archiver/archiver_app.h"
#include "commands/add_command.h"
#include "i18n/translate.h"
#include "job/entry_names.h"
#include "launch/archive_naming.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "split/sfx_format.h"
#include "split/volume_reader.h"
#include "textshape/text_line_cut.h"
#include "util/display_text.h"
#include "util/job_frames.h"
#include "util/progress_state.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kLastVolumeProbed = 89'999;

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The destination as a folder that exists; the system's text when it cannot
// be made one (a file of that name gives the file-exists error).
std::optional<std::string> make_destination_folder(const fs::path& folder) {
  if (is_folder(folder)) return std::nullopt;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return std::generic_category().message(EEXIST);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error.message();
  if (!is_folder(folder)) return std::generic_category().message(ENOTDIR);
  return std::nullopt;
}

// As many characters as the drop zone shows of a failure's line.
constexpr std::size_t kShownMessageCharacters = 70;

// The first `head` and last `tail` of the text's pieces between the places a
// cut may fall (line_cut_offsets: whole clusters, no conjunct parted) with
// "…" between them, or the text itself when it has no more than that.
std::string shortened_in_the_middle(std::string_view text, std::size_t head, std::size_t tail) {
  const std::vector<std::size_t> starts = line_cut_offsets(text);
  if (tail == 0 || starts.size() <= head + tail + 1) return std::string(text);
  return std::string(text.substr(0, starts[head])) + "\u2026" + std::string(text.substr(starts[starts.size() - tail]));
}

// Why a single dropped path gives the add command nothing, in the order the
// command checks it (names only): gone or unreadable, a name that is not
// UTF-8, a link, neither a file nor a folder. None when it looks addable now
// (it changed while the job ran).
enum class Unaddable : std::uint8_t { Gone, Denied, NotUtf8, Link, Special };

std::optional<Unaddable> unaddable_reason(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Unaddable::Gone;
    if (errno == EACCES || errno == EPERM) return Unaddable::Denied;
    return std::nullopt;
  }
  const std::vector<std::string_view> pieces = split_path_pieces(path);
  if (!pieces.empty() && !is_valid_utf8(pieces.back())) return Unaddable::NotUtf8;
  if (S_ISLNK(st.st_mode)) return Unaddable::Link;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Unaddable::Special;
  return std::nullopt;
}

std::string unaddable_line(Unaddable reason, const std::string& name) {
  switch (reason) {
    case Unaddable::Gone: return tr("Cannot add “{}”: it is no longer there.", name);
    case Unaddable::Denied: return tr("Cannot add “{}”: access denied.", name);
    case Unaddable::NotUtf8: return tr("Cannot add “{}”: its name is not UTF-8; rename it.", name);
    case Unaddable::Link: return tr("Cannot add “{}”: it is a link; add the file itself.", name);
    case Unaddable::Special: return tr("Cannot add “{}”: a pipe or device, not a file.", name);
  }
  return name;
}

}  // namespace

std::string nothing_to_add_message(const std::vector<std::string>& items) {
  const std::string nothing = tr("No files to add: nothing matched the given names.");
  if (items.size() != 1) return nothing;
  const std::optional<Unaddable> reason = unaddable_reason(items.front());
  if (!reason) return nothing;
  std::string name = terminal_safe_text(last_component(fs::path(items.front())).string());
  if (name.empty()) name = terminal_safe_text(items.front());
  // The reason must stay on the line; a long name gives up its middle.
  std::string line = unaddable_line(*reason, name);
  for (std::size_t keep = line_cut_offsets(name).size();
       keep > 8 && count_scalar_values(line) > kShownMessageCharacters;) {
    --keep;
    line = unaddable_line(*reason, shortened_in_the_middle(name, (keep - 1) * 2 / 3, (keep - 1) - (keep - 1) * 2 / 3));
  }
  return line;
}

std::string compress_job_label(const std::vector<std::string>& items) {
  if (items.size() != 1) return tr("{} items", items.size());
  return terminal_safe_text(last_component(fs::path(items.front())).string());
}

void compress_into_destination(ArchiverApp& app, const std::vector<std::string>& items) {
  if (items.empty() || app.job.running()) return;
  const std::string folder(trim_unicode_space(app.destination));
  if (folder.empty()) {
    app.job = CompressJob::failed(tr("Choose a destination folder first."));
    return;
  }
  if (auto refused = make_destination_folder(folder)) {
    app.job = CompressJob::failed(tr("Cannot use the destination folder: {}", *refused));
    return;
  }
  settings_set("destination", folder);

  std::vector<fs::path> paths(items.begin(), items.end());
  const std::string name = default_archive_name(paths);
  // A self-extractor is written under ".run": the free name must be free for
  // that file, or an existing one would be replaced.
  const std::string_view extension = app.sfx_on ? ".run" : ".qob";
  std::optional<fs::path> output = unique_archive_path(folder, name, extension);
  if (!output) {
    app.job = CompressJob::failed(archive_names_taken_message(folder, name, extension));
    return;
  }
  start_compress_job(app, items, *output, true);
}

JobOptions window_create_options(const ArchiverApp& app, const std::vector<std::string>& items,
                                 const fs::path& output, bool apply_volume_options) {
  JobOptions options;
  if (apply_volume_options && app.split_on) options.volume_size = app.volume_size;
  options.archive_path = output.string();
  options.names = items;
  if (app.legal_on && !trim_unicode_space(app.legal_text).empty()) options.legal_statement = app.legal_text;
  if (app.cover_on && app.cover_jpeg) options.cover_picture = *app.cover_jpeg;
  options.password = PasswordRequest{};
  options.level_mode = static_cast<LevelMode>(app.level.level_mode);
  options.zstd_level = app.level.zstd_level;
  options.threads = 0;
  options.quiet = true;
  options.accept_legal = false;
  options.make_sfx = apply_volume_options && app.sfx_on;
  options.path_mode = PathMode::NamesOnly;
  options.filter_mode = FilterMode::Trial;
  options.overwrite_mode = OverwriteMode::Overwrite;
  options.command = CommandCode::Add;
  return options;
}

CommandOutcome run_window_create_job(const JobOptions& options) { return create_archive(options); }

void start_compress_job(ArchiverApp& app, const std::vector<std::string>& items, const fs::path& output,
                        bool apply_volume_options) {
  if (items.empty() || app.job.running()) return;
  CompressJob job;
  job.state = CompressJob::State::Running;
  job.output = output;
  job.label = compress_job_label(items);
  job.items = items;
  JobOptions options = window_create_options(app, items, output, apply_volume_options);

  // Reset before the thread exists, so that the first frame already shows 0
  // and no earlier job's warning is counted.
  CANCEL_REQUESTED.store(false);
  BYTES_DONE.store(0);
  BYTES_TOTAL.store(0);
  BYTES_WRITTEN.store(0);
  PROGRESS_PHASE.store(1);
  clear_warnings();
  app.shown_percent = 0;

  // The request is the thread's own; it is dropped when the thread ends.
  auto request = std::make_shared<const JobOptions>(std::move(options));
  auto thread = BackgroundJob<CommandOutcome>::start(
      [request] { return run_window_create_job(*request); }, app.launch_thread,
      [repaint = app.repaint] { repaint.request_repaint(); }, percent_progress_figure);
  if (!thread) {
    app.job = CompressJob::failed(tr("Cannot start the compression: {}", thread.error()));
    play_ui_sound(UiSound::Error);
    return;
  }
  job.thread = *thread;
  job.worker = app.workers.add({[] { CANCEL_REQUESTED.store(true); }, [t = job.thread] { t->wait(); }});
  job.started = std::chrono::steady_clock::now();
  app.job = std::move(job);
  play_ui_sound(UiSound::Start);
}

std::uint64_t written_archive_bytes(const fs::path& output) {
  std::uint64_t bytes = 0;
  if (auto trailer = probe_sfx_trailer(output.string())) {
    bytes = trailer->archive_length;
  } else {
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0) bytes = static_cast<std::uint64_t>(st.st_size);
  }
  for (std::uint32_t n = 2; n <= kLastVolumeProbed; ++n) {
    VolumeProbe volume = probe_volume(output.string(), n);
    if (!volume.exists || volume.size == 0) break;
    bytes += volume.size;
  }
  return bytes;
}

bool collect_finished_compression(ArchiverApp& app) {
  if (!app.job.running() || !app.job.thread || !app.job.thread->finished()) return false;
  CompressJob running = std::move(app.job);
  app.job = CompressJob{};
  std::optional<CommandOutcome> outcome = running.thread->take();
  app.workers.remove(running.worker);
  auto elapsed = std::chrono::steady_clock::now() - running.started;
  double seconds = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double>(elapsed).count();
  const bool cancelled = CANCEL_REQUESTED.load();

  if (!outcome) {
    app.job = CompressJob::failed(tr("Internal error while compressing."));
  } else if (!*outcome) {
    const CommandError& error = (*outcome).error();
    if (cancelled) app.job = CompressJob::failed(tr("Cancelled. Nothing was written."));
    // The command's reasons went to standard error, which a window's user never sees.
    else if (error.kind == CommandErrorKind::NoMatch) app.job = CompressJob::failed(nothing_to_add_message(running.items));
    else app.job = CompressJob::failed(error.message);
  } else {
    CompressJob done;
    done.state = CompressJob::State::Done;
    done.output = running.output;
    done.input_bytes = BYTES_TOTAL.load();
    done.archive_bytes = written_archive_bytes(running.output);
    done.seconds = seconds;
    done.skipped = **outcome == 1;
    done.warnings = warnings_snapshot();
    app.job = std::move(done);
  }
  if (app.job.state == CompressJob::State::Done) play_ui_sound(app.job.skipped ? UiSound::Error : UiSound::Success);
  else play_ui_sound(cancelled ? UiSound::Cancel : UiSound::Error);
  return true;
}

}  // namespace quobra
