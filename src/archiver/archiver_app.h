#pragma once
// The archiver window's application: its state, how it is built from the
// environment switches and the remembered settings and files, its per-frame
// update and its exit. One ArchiverApp per window, on the window's thread;
// the only other threads it knows are the workers in its registry (joined on
// every close) and the detached update check (never waited for).

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/archiver_switches.h"
#include "archiver/archiver_window_port.h"
#include "archiver/compress_job.h"
#include "archiver/dialogs/dialog_state.h"
#include "archiver/extract_opening.h"
#include "archiver/footer_links.h"
#include "archiver/language_menu.h"
#include "launch/initial_compress_request.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"
#include "update/update_check.h"
#include "util/background_job.h"
#include "util/window_workers.h"
#include "window_kit/form_widgets.h"
#include "window_kit/skin_dialog.h"
#include "window_kit/window_fonts.h"

namespace quobra {

enum class ArchiverDialogKind : std::uint8_t {
  None, About, Update, Legal, Cover, CreatePackage, OpenPackage, Split, Extract,
};

// The one open modal dialog. The dialogs keep their own state once they are
// part of the window; here is what the window itself fills in when it opens one.
struct ArchiverDialog {
  ArchiverDialogKind kind = ArchiverDialogKind::None;
  std::optional<update::UpdateInfo> update;  // Update
  std::string path;                          // OpenPackage, Extract: the file it is about
  std::shared_ptr<ExtractDialogState> extract;  // Extract: the first look at the archive
  bool is_open() const { return kind != ArchiverDialogKind::None; }
};

// A file a dialog wrote (a package), for the main window's finished view.
struct FinishedOutput {
  std::filesystem::path path;
  std::uint64_t input_bytes = 0;
  std::vector<std::string> warnings;  // what the writer found to say, in order
};

// Level of new archives: Medium until the preset row changes it.
struct LevelPreset {
  int level_mode = 1;
  int zstd_level = 6;
};

// What the window hands to pieces that are not part of it yet: starting a
// compression of dropped paths and starting the extractor.
struct ArchiverActions {
  std::function<void(struct ArchiverApp&, const std::vector<std::string>& paths)> compress_into_destination;
  // Nothing when the extractor runs; otherwise the message for the job slot.
  std::function<std::optional<std::string>(const std::string& text, bool pass_path, bool close_window)>
      launch_extractor;
  // The desktop's choosers; nothing when cancelled or when there is none.
  std::function<std::optional<std::vector<std::string>>()> choose_files;
  std::function<std::optional<std::vector<std::string>>()> choose_folder;
  // A folder for the destination row, starting at the given folder when there is one.
  std::function<std::optional<std::string>(const std::optional<std::string>& start)> choose_destination;
  // The window's chooser, for the SKINS dialog's import; it outlives the
  // application. None: an import chooses nothing.
  FileChooser* skin_chooser = nullptr;
  // How a language row restarts the program.
  LanguageRestart language_restart;
  // The system's folder chooser for Browse in the dialogs' forms, with its title.
  FolderChooser choose_extraction_folder;
  // One file through the desktop's chooser, as the request asks (the COVER
  // dialog's picture); nothing when cancelled or when there is none.
  std::function<std::optional<std::filesystem::path>(const OpenFileRequest& request)> choose_file;
};

struct ArchiverApp {
  std::optional<update::UpdateReceiver> update_receiver;
  ArchiverDialog dialog;
  // The open dialog's own state, made by the dialog host when the dialog
  // first draws (so it is built from the window's options of that moment) and
  // dropped whenever the dialog closes or is replaced.
  std::unique_ptr<DialogState> dialog_state;
  std::string destination;
  std::string legal_text;
  SkinDialogState skin_dialog;
  std::optional<std::vector<std::uint8_t>> cover_jpeg;
  CompressJob job;
  // A dialog's finished output that came while a compression ran.
  std::optional<FinishedOutput> waiting_output;
  LevelPreset level;
  std::chrono::steady_clock::time_point started_at;
  toolkit::RepaintHandle repaint;
  toolkit::Vec2 sent_size{500, 560};
  std::uint64_t volume_size = 734'003'200;
  float shown_percent = 0;
  float sent_zoom = 1.0f;
  bool elevated_note = false;
  bool chooser_open = false;
  bool language_menu_open = false;
  bool hover_latch = false;
  bool update_shown = false;
  bool legal_on = false;
  bool cover_on = false;
  bool split_on = false;
  bool sfx_on = false;

  ArchiverActions actions;
  // The footer's icons and the pages they open: this build's; tests hand in their own.
  FooterLinks footer_links = built_footer_links();
  WindowWorkers workers;
  // Starts the job threads; tests hand in one the system refuses.
  ThreadLauncher launch_thread;
  // The window rectangle the main screen used this frame.
  toolkit::Rect window_rect;
  // The file manager's request while no save dialog could ask where its
  // archive goes: the drop zone asks instead, until a compression starts.
  std::optional<InitialCompressRequest> unplaced_request;
  // The settings file could not take a value: the drop zone says so.
  bool settings_unsaved = false;
  // A close asked for by a signal; honoured at the next frame.
  std::shared_ptr<std::atomic<bool>> close_requested = std::make_shared<std::atomic<bool>>(false);
};

// How the check is started; tests hand in their own.
using UpdateCheckStarter = std::function<std::optional<update::UpdateReceiver>()>;

// Builds the window's state. Never fails: every missing or refused setting or
// file has its default. The system fonts go behind the built-in faces
// (window_fonts.h); tests give none, so that their pictures do not depend on
// the machine.
std::unique_ptr<ArchiverApp> new_archiver_app(toolkit::ToolkitContext& ctx, const ArchiverSwitches& switches,
                                              const std::optional<InitialCompressRequest>& request,
                                              ArchiverActions actions, const UpdateCheckStarter& start_update,
                                              const std::vector<SystemFont>& system_fonts = {});

// One frame. Never blocks on a worker or the update check.
void update_archiver_app(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                         ArchiverWindowPort& window);

// Every close: cancels and joins every worker the window started.
void exit_archiver_app(ArchiverApp& app);

// The Extract dialog opened on an archive, with the first look at it.
ArchiverDialog extract_dialog_for(const std::string& archive);

// The file tests of dropped paths.
bool is_picture_path(const std::filesystem::path& path);
bool is_qob_archive(const std::filesystem::path& path);

// The frame update re-reads the settings when the input time enters a new
// 2-second step; the step is process-wide, so tests start it afresh.
void reset_settings_tick();

}  // namespace quobra
