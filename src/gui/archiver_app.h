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

#include "gui/archiver_switches.h"
#include "gui/archiver_window_port.h"
#include "gui/dialog_state.h"
#include "gui/extract_worker.h"
#include "gui/form_widgets.h"
#include "gui/initial_compress_request.h"
#include "gui/worker_registry.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"
#include "update/update_check.h"

namespace quobra {

struct ExtractDialogState;

enum class ArchiverDialogKind : std::uint8_t {
  None, About, Update, Legal, Cover, CreatePackage, OpenPackage, Split, Extract,
};

// The one open modal dialog. The dialogs keep their own state once they are
// part of the window; here is what the window itself fills in when it opens one.
struct ArchiverDialog {
  ArchiverDialogKind kind = ArchiverDialogKind::None;
  std::optional<update::UpdateInfo> update;  // Update
  std::string path;                          // OpenPackage, Extract: the file it is about
  bool is_open() const { return kind != ArchiverDialogKind::None; }
};

// The window's compression slot. A Running job is a worker of the window's
// registry; Done keeps the archive written, Failed the message shown.
struct CompressJob {
  enum class State : std::uint8_t { Idle, Running, Done, Failed };
  State state = State::Idle;
  std::string message;               // Failed
  std::filesystem::path output;      // Done
  std::uint64_t input_bytes = 0;     // Done
  std::uint64_t archive_bytes = 0;   // Done
  double seconds = 0;                // Done
  bool skipped = false;              // Done
  bool running() const { return state == State::Running; }
};

// A file a dialog wrote (a package), for the main window's finished view.
struct FinishedOutput {
  std::filesystem::path path;
  std::uint64_t input_bytes = 0;
};

// Level of new archives: Medium until the preset row changes it.
struct LevelPreset {
  int level_mode = 1;
  int zstd_level = 6;
};

struct SkinDialogOpening {
  bool open = false;
  bool place_beside = true;
};

// What the window hands to pieces that are not part of it yet: starting a
// compression of dropped paths and starting the extractor.
struct ArchiverActions {
  std::function<void(struct ArchiverApp&, const std::vector<std::string>& paths)> compress_into_destination;
  // Nothing when the extractor runs; otherwise the message for the job slot.
  std::function<std::optional<std::string>(const std::string& text, bool pass_path, bool close_window)>
      launch_extractor;
  // The Extract dialog's first look at an archive, and the extraction its
  // Extract button runs on the dialog's worker thread.
  std::function<std::unique_ptr<ExtractDialogState>(const std::string& path)> open_extract_dialog;
  ExtractJobBody run_extract_job;
  // The system's folder chooser for Browse in the dialogs' forms, with its title.
  FolderChooser choose_extraction_folder;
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
  SkinDialogOpening skin_dialog;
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
  WorkerRegistry workers;
  // The window rectangle the main screen used this frame.
  toolkit::Rect window_rect;
  // A close asked for by a signal; honoured at the next frame.
  std::shared_ptr<std::atomic<bool>> close_requested = std::make_shared<std::atomic<bool>>(false);
};

// How the check is started; tests hand in their own.
using UpdateCheckStarter = std::function<std::optional<update::UpdateReceiver>()>;

// Builds the window's state. Never fails: every missing or refused setting or
// file has its default.
std::unique_ptr<ArchiverApp> new_archiver_app(toolkit::ToolkitContext& ctx, const ArchiverSwitches& switches,
                                              const std::optional<InitialCompressRequest>& request,
                                              ArchiverActions actions, const UpdateCheckStarter& start_update);

// One frame. Never blocks on a worker or the update check.
void update_archiver_app(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                         ArchiverWindowPort& window);

// Every close: cancels and joins every worker the window started.
void exit_archiver_app(ArchiverApp& app);

// The file tests of dropped paths.
bool is_picture_path(const std::filesystem::path& path);
bool is_qob_archive(const std::filesystem::path& path);

// The frame update re-reads the settings when the input time enters a new
// 2-second step; the step is process-wide, so tests start it afresh.
void reset_settings_tick();

}  // namespace quobra
