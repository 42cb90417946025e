/*
 * Moves the extractor window from one state to the next: a path is probed and turned into a dialog
 * or a listing job, a finished job's message is applied to the state, and a batch goes on to its
 * next archive. Opening leaves an OpenRequest behind that the listing's result later consumes to
 * build the view, so the two belong together. Outcomes land in app.modal, app.toast or app.view,
 * while sounds, the desktop and extraction starts go through the host. Paths that stop a batch
 * must clear its mode, or the next archive opened by hand would be extracted unasked.
 */
#include "oxtel/state/extractor_app.h"

#include <sys/stat.h>

#include <filesystem>
#include <variant>

#include <fmt/format.h>

#include "file_kind/file_kind.h"
#include "foreign/foreign_kind.h"
#include "i18n/translate.h"
#include "launch/proposed_destination.h"
#include "legal/legal_statement.h"
#include "oxtel/state/archive_probe.h"
#include "oxtel/state/recent_archives.h"
#include "oxtel/viewer/text_viewer.h"
#include "package/package_info.h"
#include "settings/settings_file.h"
#include "soundbank/sound_bank_info.h"
#include "split/set_placement.h"
#include "split/volume_lookup.h"
#include "util/display_text.h"
#include "util/job_frames.h"
#include "util/progress_state.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWarningLinesShown = 8;

// Copies through SecretString's own clone() and keeps "no password" distinct from an empty one.
std::optional<SecretString> clone(const std::optional<SecretString>& password) {
  if (!password) return std::nullopt;
  return password->clone();
}

// An empty string counts as blank too, since the search then finds nothing and returns npos.
bool blank_value(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The package's own setting wins over the general one, and the default folder comes last. A value
// of spaces alone is passed over like an unset one, so the dialog does not start with a blank
// destination.
std::string package_destination() {
  for (const char* key : {"package_dest", "destination"})
    if (auto value = settings_get(key); value && !blank_value(*value)) return *value;
  return default_destination_folder().string();
}

// The expiry is counted from the host's clock, so a host that overrides now() also decides when
// the notice runs out.
void set_toast(ExtractorApp& app, AppHost& host, std::string text, std::optional<std::string> folder,
               std::chrono::seconds life) {
  app.toast = Toast{std::move(text), std::move(folder), host.now() + life};
}

std::string warnings_text(const std::vector<std::string>& warnings) {
  std::string text;
  for (std::size_t i = 0; i < warnings.size() && i < kWarningLinesShown; ++i) {
    if (i) text += '\n';
    text += warnings[i];
  }
  // With 11 warnings the first 8 are listed and the last line reads "… (+3)"; with exactly 8
  // nothing is added.
  if (warnings.size() > kWarningLinesShown) text += fmt::format("\n… (+{})", warnings.size() - kWarningLinesShown);
  return text;
}

void show_warnings_dialog(ExtractorApp& app, const std::vector<std::string>& warnings) {
  app.modal = MessageModal{tr("Extracted, with warnings"), warnings_text(warnings), false};
}

// The cancel flag matters for a FailedMsg alone: a job that completed before the cancellation
// reached it keeps its own sound. Extractions with warnings sound like errors because they end in
// the warnings dialog, not in a plain success.
UiSound sound_of(const JobMsg& message, bool cancelled) {
  struct Pick {
    bool cancelled;
    UiSound operator()(const ListedMsg&) const { return UiSound::Open; }
    UiSound operator()(const DeletedMsg&) const { return UiSound::Delete; }
    UiSound operator()(const ExtractedMsg& m) const { return m.warnings.empty() ? UiSound::Success : UiSound::Error; }
    UiSound operator()(const SfxExtractedMsg& m) const {
      return m.warnings.empty() ? UiSound::Success : UiSound::Error;
    }
    UiSound operator()(const PreviewLoadedMsg&) const { return UiSound::Pop; }
    UiSound operator()(const TestedMsg&) const { return UiSound::Success; }
    UiSound operator()(const OpenCopyReadyMsg&) const { return UiSound::Click; }  // not played
    UiSound operator()(const FailedMsg&) const { return cancelled ? UiSound::Cancel : UiSound::Error; }
  };
  return std::visit(Pick{cancelled}, message);
}

// Turns a listing into the open archive. The listing does not carry its path or password, so
// without a stored request the result is dropped.
void apply_listed(ExtractorApp& app, AppHost& host, ListedMsg listed) {
  if (!app.open_request) return;
  OpenRequest request = std::move(*app.open_request);
  // Moving from an optional leaves it engaged, so it has to be reset for the request to count as
  // consumed.
  app.open_request.reset();
  remember_recent_archive(request.archive_path);
  app.view = build_archive_view(request.archive_path, std::move(request.password), std::move(listed.listing));
  app.modal = NoModal{};
  app.open_error.reset();
  if (batch_extracts_by_itself(app)) {
    start_batch_extraction(app, host);
  } else if (app.batch_mode == ShellBatchMode::Extract) {
    // The Extract mode asks through the dialog for this one archive, so the batch ends here and
    // whatever is still queued is dropped.
    app.batch_mode.reset();
    app.batch_queue.clear();
    host.update_ui_scale(app, true);
    if (show_extract_dialog(app, std::nullopt)) host.play_sound(UiSound::Pop);
  } else {
    host.update_ui_scale(app, true);
  }
}

// In a self-running batch a clean result leads to the next archive, while warnings stop the batch
// so that the next opening cannot replace their dialog. Outside a batch, warnings take the place
// of both the toast and opening the folder.
void apply_extracted(ExtractorApp& app, AppHost& host, ExtractedMsg done) {
  if (batch_extracts_by_itself(app)) {
    if (!done.warnings.empty()) {
      end_batch(app);
      show_warnings_dialog(app, done.warnings);
    } else if (!open_next_batch_archive(app, host)) {
      // Reached once the queue holds no regular file any more. If the next archive merely fails to
      // open, the call above still returns true and the window stays to show the message.
      host.close_window();
    }
    return;
  }
  if (!done.warnings.empty()) {
    show_warnings_dialog(app, done.warnings);
    return;
  }
  // The text gets the display form of the destination, while the toast's folder keeps the real
  // path for opening.
  set_toast(app, host, tr("{} extracted to {}", format_file_count(done.files), display_text(done.destination)),
            done.destination, std::chrono::seconds(8));
  if (done.open_folder) host.open_with_desktop(done.destination);
}

// With the cancel flag set, any failure is reported as a cancellation, whatever its error says.
// Otherwise the job's kind chooses the title.
void apply_failed(ExtractorApp& app, JobKind kind, FailedMsg failed, bool cancelled, AppHost& host) {
  if (cancelled) {
    end_batch(app);
    if (kind == JobKind::Opening) app.open_request.reset();
    app.preview_node.reset();
    set_toast(app, host, tr("Cancelled."), std::nullopt, std::chrono::seconds(4));
    return;
  }
  app.preview_node.reset();
  const bool wrong_password = failed.error.kind == CommandErrorKind::Password;
  // A wrong password spares the batch because, for an opening, the prompt that follows can still
  // lead to the archive.
  if (!wrong_password) end_batch(app);
  std::string text(translate(failed.error.message));
  switch (kind) {
    case JobKind::Opening: {
      std::optional<OpenRequest> request = std::move(app.open_request);
      app.open_request.reset();
      if (wrong_password) {
        // The path comes from the request just taken out of the state, so the prompt asks about
        // the same archive, with its input empty again.
        app.modal = PasswordPromptModal{tr("Wrong password."), request ? request->archive_path : std::string(), {}};
        app.focus_password = true;
        return;
      }
      app.open_error = failed.error.message;
      show_message_dialog(app, tr("Cannot open the archive"), std::move(text));
      return;
    }
    case JobKind::Extracting: show_message_dialog(app, tr("Extraction failed"), std::move(text)); return;
    case JobKind::Deleting: show_message_dialog(app, tr("Nothing was deleted"), std::move(text)); return;
    case JobKind::Testing: show_message_dialog(app, tr("The archive is damaged"), std::move(text)); return;
    case JobKind::Reading: show_message_dialog(app, tr("Cannot read this file"), std::move(text)); return;
  }
}

}  // namespace

// Only 1 takes the singular; 0 gives "0 files".
std::string format_file_count(std::uint64_t count) { return count == 1 ? tr("1 file") : tr("{} files", count); }

void end_batch(ExtractorApp& app) {
  app.batch_queue.clear();
  app.batch_mode.reset();
}

// Call it after an attempt to open has set its job or dialog; earlier it would find neither and
// end a batch that is about to go on.
void end_batch_unless_under_way(ExtractorApp& app) {
  const bool under_way = app.job || std::holds_alternative<PasswordPromptModal>(app.modal) ||
                         std::holds_alternative<LegalStatementModal>(app.modal);
  if (app.batch_mode && !under_way) end_batch(app);
}

// ShellBatchMode::Extract does not count, since it stops at a dialog; with no batch mode both
// comparisons are false.
bool batch_extracts_by_itself(const ExtractorApp& app) {
  return app.batch_mode == ShellBatchMode::ExtractHere || app.batch_mode == ShellBatchMode::ExtractTo;
}

std::string no_file_chooser_text(std::string_view reason) { return tr("No file chooser: {}", reason); }

void toast_no_file_chooser(ExtractorApp& app, std::string_view reason, std::chrono::steady_clock::time_point now) {
  app.toast = Toast{no_file_chooser_text(reason), std::nullopt, now + kChooserToastLife};
}

void replace_running_job(ExtractorApp& app, JobStart job) {
  app.shown_progress = 0;
  // The old job must be moved to the workers before emplace below, which destroys whatever the
  // optional still holds.
  if (app.job) retire_running_job(app.workers, std::move(*app.job));
  app.job.emplace(std::move(job), app.job_wake, percent_progress_figure);
}

bool plays_start_sound(JobKind kind) {
  return kind == JobKind::Extracting || kind == JobKind::Deleting || kind == JobKind::Testing;
}

void set_running_job(ExtractorApp& app, AppHost& host, JobStart job) {
  // The kind is read here because the next line moves the job away.
  if (plays_start_sound(job.kind)) host.play_sound(UiSound::Start);
  replace_running_job(app, std::move(job));
}

void show_message_dialog(ExtractorApp& app, std::string title, std::string text) {
  app.modal = MessageModal{std::move(title), std::move(text), false};
}

namespace {

// Passes the file through a row of checks and stops at the first that refuses it or needs the
// user. Only an archive that clears them all gets an open request and a listing job. A password
// handed in skips the prompt but not the legal statement.
void open_file(ExtractorApp& app, AppHost& host, const std::string& path, std::optional<SecretString> password) {
  // A placement of the set that was killed is put right before anything
  // looks at it, as the readers do: until then its first name may be aside,
  // and neither it nor a later volume's name leads to the archive.
  settle_before_looking(path);
  // From here on p stands for the archive: the dialogs, the request and the recent list get the
  // first volume, even if a later one was picked.
  const std::string p = find_first_volume(path);
  const FileKind kind = sniff_file(p);
  if (kind == FileKind::SoundBank) {
    auto info = read_sound_bank_info(p);
    if (!info) return show_message_dialog(app, tr("Cannot open the archive"), info.error().message);
    app.modal = LibraryInfoModal{std::move(*info), p};
    host.play_sound(UiSound::Pop);
    return;
  }
  if (kind == FileKind::Package) {
    auto info = read_package_info(p);
    if (!info) return show_message_dialog(app, tr("Cannot open the package"), info.error().message);
    // Taken before info is moved into the dialog below. A package without a licence text starts
    // out approved.
    const bool approved = !info->eula.has_value();
    app.modal = PackageOpenModal{p, std::move(*info), {}, package_destination(), approved};
    host.play_sound(UiSound::Pop);
    return;
  }
  // What the file is comes first: a format the program only names (7z,
  // RAR, xz…) gets the message that names it, not the statement reader's
  // refusal of every file that is not native.
  const ArchiveProbe probe = probe_archive_file(p);
  if (const auto* described = std::get_if<ProbeDescribed>(&probe))
    return show_message_dialog(app, tr("Cannot open the archive"), described->text);
  if (const auto* unreadable = std::get_if<ProbeUnreadable>(&probe))
    return show_message_dialog(app, tr("Cannot open the archive"), unreadable->text);
  if (detect_foreign_kind(p) == ForeignKind::None) {
    // Two layers come back: an error refuses the archive, an empty optional means there is no
    // statement, and a statement already accepted for this file is not shown again.
    auto statement = read_archive_legal_statement(p);
    if (!statement) return show_message_dialog(app, tr("Cannot open the archive"), statement.error().message);
    if (*statement && !is_legal_statement_accepted(p, **statement)) {
      // The password travels with the dialog, so it is not lost while the user reads.
      app.modal = LegalStatementModal{std::move(password), p, std::move(**statement)};
      host.play_sound(UiSound::Pop);
      return;
    }
  }
  // Both other probe results have returned above, so this std::get cannot throw.
  if (std::get<ProbedArchive>(probe).encrypted && !password) {
    app.modal = PasswordPromptModal{std::nullopt, p, {}};
    app.focus_password = true;
    host.play_sound(UiSound::Pop);
    return;
  }
  // The password is needed twice: this copy ends up in the view if the listing succeeds, and the
  // original is moved into the job below, so the copy must come first.
  app.open_request = OpenRequest{p, clone(password)};
  app.shown_progress = 0;
  // Has to precede the job's start, as a later reset could wipe progress the new thread has
  // already counted.
  reset_shared_progress();
  set_running_job(app, host,
                  JobStart{JobKind::Opening, display_text(fs::path(p).filename().string()),
                           host.listing_body(ListJob{p, std::move(password)})});
}

}  // namespace

void open_file_in_window(ExtractorApp& app, AppHost& host, const std::string& path,
                         std::optional<SecretString> password) {
  if (app.job) return;
  open_file(app, host, path, std::move(password));
  end_batch_unless_under_way(app);
}

bool open_next_batch_archive(ExtractorApp& app, AppHost& host) {
  // The previous archive is closed first, even when the queue turns out to be empty.
  app.view.reset();
  while (!app.batch_queue.empty()) {
    std::string path = std::move(app.batch_queue.front());
    app.batch_queue.pop_front();
    // Queued names that have vanished or are folders are skipped without a message.
    if (!is_regular_file(path)) continue;
    open_file_in_window(app, host, path, password_switch());
    // True means that an archive was handed over, not that it opened; if that ended in a message,
    // the batch has already been cleared.
    return true;
  }
  // Nothing left to open: the window is no longer in a batch.
  app.batch_mode.reset();
  return false;
}

bool finish_background_job(ExtractorApp& app, AppHost& host) {
  // Retired workers are collected on each call, also when there is no current job.
  app.workers.reap_finished();
  if (!app.job || !app.job->finished()) return false;
  RunningJob job = std::move(*app.job);
  // The slot must be empty before the result is applied: a batch opens its next archive from
  // there, and open_file_in_window ignores the call while app.job is set.
  app.job.reset();
  const JobKind kind = job.kind;
  // Read before the result is applied, since applying it may start another job and the flag has to
  // speak for this one.
  const bool cancelled = CANCEL_REQUESTED.load();
  JobMsg message = job.join();
  apply_job_result(app, host, kind, std::move(message), cancelled);
  return true;
}

void apply_job_result(ExtractorApp& app, AppHost& host, JobKind kind, JobMsg message, bool cancelled) {
  // The sound is chosen first because the visit below moves the message's contents away.
  if (!std::holds_alternative<OpenCopyReadyMsg>(message)) host.play_sound(sound_of(message, cancelled));
  std::visit(
      [&](auto&& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ListedMsg>) {
          apply_listed(app, host, std::move(m));
        } else if constexpr (std::is_same_v<M, DeletedMsg>) {
          if (app.view && !m.relist_error) rebuild_archive_view(*app.view, std::move(m.listing));
          // The count is announced even when the archive could not be read again, since the
          // deletion itself did happen.
          set_toast(app, host,
                    m.deleted == 1 ? tr("1 item deleted from the archive.")
                                   : tr("{} items deleted from the archive.", m.deleted),
                    std::nullopt, std::chrono::seconds(6));
          // The entries are gone but the archive could not be read again:
          // the view no longer matches it.
          if (m.relist_error) {
            app.view.reset();
            show_message_dialog(app, tr("Cannot open the archive"), m.relist_error->message);
          }
        } else if constexpr (std::is_same_v<M, ExtractedMsg>) {
          apply_extracted(app, host, std::move(m));
        } else if constexpr (std::is_same_v<M, OpenCopyReadyMsg>) {
          host.open_with_desktop(m.path);
        } else if constexpr (std::is_same_v<M, PreviewLoadedMsg>) {
          // A viewer replacing another keeps its wrap choice.
          const auto* shown = std::get_if<ViewerModal>(&app.modal);
          // Points into the dialog still on screen, so the new state has to be built before
          // app.modal is assigned, which can free the old one.
          const ViewerState* previous = shown && shown->state ? shown->state.get() : nullptr;
          const NodeIndex node = app.preview_node.value_or(0);
          auto state = std::make_shared<ViewerState>(
              open_viewer(m.entry_name, std::move(m.data), m.size, m.truncated, node, previous));
          app.modal = ViewerModal{node, std::move(state)};
          app.preview_node.reset();
        } else if constexpr (std::is_same_v<M, TestedMsg>) {
          app.modal = MessageModal{tr("The archive is intact"),
                                   tr("Every file was decompressed and its checksum verified."), true};
        } else if constexpr (std::is_same_v<M, SfxExtractedMsg>) {
          if (!app.sfx) return;
          // With warnings the folder is neither recorded as done nor opened on the desktop.
          if (!m.warnings.empty()) return show_warnings_dialog(app, m.warnings);
          app.sfx->done_folder = m.destination;
          app.sfx->message.reset();
          host.open_with_desktop(m.destination);
        } else {
          // FailedMsg is what remains here; a message type added without a branch of its own would
          // fall through to this call.
          apply_failed(app, kind, std::move(m), cancelled, host);
        }
      },
      std::move(message));
}

bool show_extract_dialog(ExtractorApp& app, std::optional<std::vector<NodeIndex>> nodes) {
  if (!app.view) return false;
  ExtractToModal dialog;
  dialog.destination = proposed_extract_folder(app.view->archive_path);
  dialog.selection = std::move(nodes);
  // An unset setting also differs from "0", so folders are kept, and files shown, until the user
  // has turned that off.
  dialog.keep_folders = settings_get("oxtel_keep_paths") != "0";
  dialog.exists_choice = exists_choice_of_setting(settings_get("oxtel_exists"));
  dialog.show_files = settings_get("oxtel_show") != "0";
  app.modal = std::move(dialog);
  return true;
}

// Only the choice for existing files comes from the settings; folders are always kept and nothing
// is shown afterwards. For /data/a.zip, ExtractHere writes into /data itself, while ExtractTo uses
// the proposed folder.
void start_batch_extraction(ExtractorApp& app, AppHost& host) {
  if (!app.view) return;
  const fs::path archive = app.view->archive_path;
  ExtractPrefs prefs;
  // Nobody reads or edits a batch's destination, so it keeps the bytes of
  // the archive's name and folder: their display form would name a
  // lookalike folder, made anew, when a name is not UTF-8.
  prefs.destination = (app.batch_mode == ShellBatchMode::ExtractHere ? archive.parent_path()
                                                                     : proposed_extract_path(archive))
                          .string();
  prefs.exists_choice = exists_choice_of_setting(settings_get("oxtel_exists"));
  prefs.keep_folders = true;
  prefs.show_files = false;
  host.start_extraction(app, std::move(prefs));
}

void show_settings_unsaved_notice(ExtractorApp& app, AppHost& host) {
  // The answer is latched before the check for jobs and dialogs, so a notice that comes up while
  // the window is busy waits for a later call.
  if (settings_unsaved_notice()) app.settings_notice_waiting = true;
  if (!app.settings_notice_waiting || app.job || !std::holds_alternative<NoModal>(app.modal)) return;
  app.settings_notice_waiting = false;
  show_message_dialog(app, tr("Settings cannot be saved"),
                      tr("Settings cannot be saved: changes last until the window closes."));
  host.play_sound(UiSound::Error);
}

void exit_extractor_app(ExtractorApp& app) {
  // Set before the first join, so that a job heeding the flag can stop early instead of being
  // waited for to its end.
  if (app.job || app.workers.size()) CANCEL_REQUESTED.store(true);
  if (app.job) {
    (void)app.job->join();
    // The joined job's message is thrown away; nothing is applied to a window that is closing.
    app.job.reset();
  }
  app.workers.cancel_and_join_all();
  app.cover_cache.join();
  app.dialog_cover.join();
}

}  // namespace quobra
