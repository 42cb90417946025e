#pragma once
// The state of the extractor's window and what changes it between frames:
// opening a file (probe, statement, password, listing job), collecting the
// one background job's result without blocking, the file-manager batches
// worked through one archive after another, and closing with every worker
// joined. The window reaches sounds, the desktop, its own size and the job
// bodies only through AppHost, so all of it runs headless in tests. Window
// thread only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/file_chooser.h"
#include "oxtel/model/archive_view.h"
#include "oxtel/model/exists_choice.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/model/modal.h"
#include "oxtel/model/running_job.h"
#include "oxtel/state/cover_texture.h"
#include "oxtel/state/extractor_launch.h"
#include "oxtel/state/window_scale.h"
#include "sfx/ui_sound.h"
#include "util/secret_string.h"
#include "util/window_workers.h"
#include "window_kit/skin_dialog.h"

namespace quobra {

// The archive whose listing job runs.
struct OpenRequest {
  std::string archive_path;
  std::optional<SecretString> password;
};

// The window's short notice; a new one replaces the old.
struct Toast {
  std::string text;
  std::optional<std::string> folder;  // opened by its "Show" button
  std::chrono::steady_clock::time_point expires;
};

// What an extraction of the open archive is started with.
struct ExtractPrefs {
  std::string destination;
  std::optional<std::vector<NodeIndex>> selection;  // none: the whole archive
  bool keep_folders = true;
  bool show_files = true;
  ExistsChoice exists_choice = ExistsChoice::KeepBoth;
};

// The browser's right-click menu, open over one node.
struct ContextMenu {
  float x = 0, y = 0;  // where the secondary click happened, points
  NodeIndex node = 0;
};

// The window's state, owned once: the screens, the browser and its actions
// read and change it directly.

struct ExtractorApp {
  std::optional<NodeIndex> preview_node;
  std::optional<ArchiveView> view;
  CoverCache cover_cache;   // the browser's picture of `view`
  CoverCache dialog_cover;  // the picture of the file the open dialog is about
  std::deque<std::string> batch_queue;
  std::optional<RunningJob> job;
  std::optional<OpenRequest> open_request;
  std::optional<Toast> toast;
  // The settings file could not take a value; said in a dialog once the
  // window is free of other dialogs and jobs.
  bool settings_notice_waiting = false;
  std::optional<std::string> open_error;
  std::optional<SfxState> sfx;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  Modal modal;
  float shown_progress = 0;
  ScaleMemo scale;  // the zoom and large flag last applied
  bool language_menu_open = false;
  SkinDialogState skin_menu;  // the skins dialog the screens' skins buttons open
  bool show_elevated_note = false;
  bool focus_search = false;
  bool find_request = false;
  std::optional<ContextMenu> context_menu;        // the browser's right-click menu
  // The millisecond stamp of the latest open-copy folder: two openings within
  // one millisecond still get folders of their own.
  std::optional<long long> last_copy_stamp;
  float viewer_scroll_x = 0;                      // the viewer's horizontal offset, one for the window
  ScaleMemo sent_scale;                           // the layout last sent to the window
  bool focus_password = false;
  bool files_hovering = false;
  std::optional<ShellBatchMode> batch_mode;  // none: not in a file-manager batch
  // Asks the window for a frame, from any thread; every job starts with it
  // (none headless).
  JobFrames::Wake job_wake;
  // Workers no longer in `job`; joined before the window goes.
  WindowWorkers workers;
};

class AppHost {
 public:
  virtual ~AppHost() = default;
  virtual void play_sound(UiSound sound) = 0;
  virtual void close_window() = 0;
  virtual void update_ui_scale(ExtractorApp& app, bool large) = 0;
  virtual void open_with_desktop(std::string_view path) = 0;
  // The listing job's body; run_list_job in the window.
  virtual std::move_only_function<JobMsg()> listing_body(ListJob job) = 0;
  // The deletion job's body; run_delete_job in the window.
  virtual std::move_only_function<JobMsg()> delete_body(DeleteJob job) {
    return [job = std::move(job)]() mutable { return run_delete_job(std::move(job)); };
  }
  // The extraction job's body; run_extract_job in the window.
  virtual std::move_only_function<JobMsg()> extract_body(ExtractJob job) {
    return [job = std::move(job)]() mutable { return run_extract_job(std::move(job)); };
  }
  // The self-extractor's job body; run_sfx_extract_job in the window.
  virtual std::move_only_function<JobMsg()> sfx_body(SfxJob job) {
    return [job = std::move(job)]() mutable { return run_sfx_extract_job(std::move(job)); };
  }
  // Starts the extraction of the open archive (start_extraction in the window).
  virtual void start_extraction(ExtractorApp& app, ExtractPrefs prefs) = 0;
  // The desktop's folder chooser with this title, waited for on the window
  // thread: the chosen folder, nothing when cancelled, or why no chooser
  // could be shown.
  virtual ChooserAnswer choose_folder(std::string_view title) {
    (void)title;
    return std::optional<std::string>{};
  }
  // The same, opened in `start` when that is not empty.
  virtual ChooserAnswer choose_folder_in(std::string_view title, const std::string& start) {
    (void)start;
    return choose_folder(title);
  }
  virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
};

// What the window says where no file chooser could be shown: the chooser's
// reason in the catalogue's frame.
std::string no_file_chooser_text(std::string_view reason);

// A chooser that could not be shown from the browser or a dialog over it is
// told in the toast, since neither has a message line of its own.
void toast_no_file_chooser(ExtractorApp& app, std::string_view reason, std::chrono::steady_clock::time_point now);
inline constexpr std::chrono::seconds kChooserToastLife{6};

// The one rule for starting the window's job: the shown progress restarts, a
// job still stored is retired to the window's workers (joined once its
// thread ends, its result ignored), and the new one runs with the window's
// frames, its ring following the whole percents it counts.
void replace_running_job(ExtractorApp& app, JobStart job);

// Extraction, deletion and test play the start sound when they start.
bool plays_start_sound(JobKind kind);

// replace_running_job, with the start sound through the host.
void set_running_job(ExtractorApp& app, AppHost& host, JobStart job);

// Probes the file and opens what it needs: the library or package dialog,
// the legal statement, the password prompt, or the listing job. Ignored
// while a job runs. A later volume opens its set's first volume. In a
// file-manager batch, an opening that ends in any other dialog (the file
// cannot be opened, or it is a package or a sound bank) ends the batch
// there, as a failed listing does.
void open_file_in_window(ExtractorApp& app, AppHost& host, const std::string& path,
                         std::optional<SecretString> password);

// Opens the next regular file of the batch queue; false when none is left,
// and the batch has then ended.
bool open_next_batch_archive(ExtractorApp& app, AppHost& host);

// Applies the finished job's result; does nothing while it runs. True when
// it applied one.
bool finish_background_job(ExtractorApp& app, AppHost& host);

// The result of a joined job; `cancelled` is CANCEL_REQUESTED as it was
// when the job was collected.
void apply_job_result(ExtractorApp& app, AppHost& host, JobKind kind, JobMsg message, bool cancelled);

// The first time this process could not save a setting into the settings
// file, a dialog says so (once per file), as soon as
// no other dialog and no job holds the window; otherwise nothing.
void show_settings_unsaved_notice(ExtractorApp& app, AppHost& host);

// In an "Extract here" or "Extract to" batch, which extracts every archive
// without a dialog and shows the batch's own screen.
bool batch_extracts_by_itself(const ExtractorApp& app);

// Ends a file-manager batch where it is: the queue is emptied and the window
// is no longer in batch mode, so the next archive is shown, not extracted.
void end_batch(ExtractorApp& app);

// A file-manager batch goes on only while one of its archives is opened,
// listed or extracted by the job, or while the password prompt or the legal
// statement asks what opening it needs. Anything else (a message about an
// archive that cannot be opened, a package or sound-bank dialog, a prompt
// closed unanswered) leaves nothing that would take the batch on, so the
// batch ends there; the archive the user opens next is shown, not extracted.
void end_batch_unless_under_way(ExtractorApp& app);

void show_message_dialog(ExtractorApp& app, std::string title, std::string text);
// Opens the EXTRACT TO dialog for the nodes, or the whole archive, with the
// remembered choices; false without an open archive. The caller plays the
// dialog's sound when it opened.
bool show_extract_dialog(ExtractorApp& app, std::optional<std::vector<NodeIndex>> nodes);
void start_batch_extraction(ExtractorApp& app, AppHost& host);

// "1 file" or "{} files", translated.
std::string format_file_count(std::uint64_t count);

// The window closes: the cancel flag is set, every other worker is asked to
// stop, and every worker is joined.
void exit_extractor_app(ExtractorApp& app);

}  // namespace quobra
