#include "archiver/archiver_app.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/legal_dialog.h"
#include "archiver/dialogs/split_dialog.h"
#include "archiver/language_menu.h"
#include "archiver/main_screen.h"
#include "file_kind/file_kind.h"
#include "i18n/translate.h"
#include "package/package_info.h"
#include "qob_format/archive_format.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "split/sfx_format.h"
#include "split/volume_lookup.h"
#include "split/volume_size.h"
#include "util/utf8_check.h"
#include "window_kit/toolkit_style.h"
#include "window_kit/window_fonts.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

// The SKINS dialog's chooser when the window has none: nothing is chosen.
class NoFileChooser final : public FileChooser {
 public:
  ChooserResult open_file(const OpenFileRequest&) override { return ChosenPaths{}; }
  ChooserResult open_folder(const OpenFolderRequest&) override { return ChosenPaths{}; }
  ChooserResult save_file(const SaveFileRequest&) override { return ChosenPaths{}; }
};

constexpr std::uint64_t kDefaultVolumeSize = 734'003'200;  // 700 MiB
constexpr float kWindowWidth = 500, kWideWindowWidth = 1060, kWindowHeight = 560;

// The last 2-second step of the input time the settings were read in.
std::atomic<std::uint64_t> settings_tick{0};

std::uint64_t tick_of(double seconds) {
  double half = seconds / 2;
  if (!(half > 0)) return 1;
  if (half >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
  auto step = static_cast<std::uint64_t>(half);
  return step == std::numeric_limits<std::uint64_t>::max() ? step : step + 1;
}

std::optional<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string remembered_legal_text() {
  auto path = remembered_legal_path();
  if (!path) return {};
  auto text = read_whole_file(*path);
  return text && is_valid_utf8(*text) ? *text : std::string();
}

// The core takes JPEG or PNG covers; anything else beside the settings is
// not a cover.
std::optional<std::vector<std::uint8_t>> remembered_cover() {
  auto path = remembered_cover_path();
  if (!path) return std::nullopt;
  auto bytes = read_whole_file(*path);
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> picture(bytes->begin(), bytes->end());
  if (!is_cover_picture(picture)) return std::nullopt;
  return picture;
}

void reread_settings(ArchiverApp& app, toolkit::ToolkitContext& ctx) {
  (void)app;
  SOUNDS_ENABLED.store(sounds_setting_allows(settings_get("sounds")) ? 1 : 0, std::memory_order_relaxed);
  if (!process_environment_value("QUOBRA_GUI_SKIN")) {
    skin::ensure_skins_loaded();
    auto current = skin::current_skin();
    bool previewing = skin::shown_skin() != current;
    auto wanted = settings_get("skin");
    if (!previewing && wanted && (!current || *wanted != current->id)) skin::follow_skin_setting(*wanted);
  }
  if (!process_environment_value("QUOBRA_GUI_LANG")) {
    if (auto code = settings_get("language")) {
      LanguageIndex language = parse_language_code(*code);
      if (language != kUnknownLanguage && language != CURRENT_LANGUAGE.load()) {
        CURRENT_LANGUAGE.store(language);
        ctx.request_repaint();
      }
    }
  }
}

void take_update_answer(ArchiverApp& app, toolkit::ToolkitContext& ctx) {
  if (app.update_shown || !app.update_receiver) return;
  auto poll = app.update_receiver->poll();
  switch (poll.state) {
    case update::UpdateReceiver::State::Arrived:
      app.update_receiver.reset();
      // The notice never covers a dialog the user has open.
      if (poll.message->newer && !app.dialog.is_open()) {
        app.dialog = ArchiverDialog{ArchiverDialogKind::Update, std::move(poll.message), {}, {}};
        app.update_shown = true;
      }
      break;
    case update::UpdateReceiver::State::SenderGone:
      app.update_receiver.reset();
      break;
    case update::UpdateReceiver::State::Waiting:
      if (!app.job.running()) ctx.request_repaint_after(0.25);
      break;
  }
}

}  // namespace

ArchiverDialog extract_dialog_for(const std::string& archive) {
  ArchiverDialog dialog{ArchiverDialogKind::Extract, std::nullopt, archive, {}};
  dialog.extract = std::make_shared<ExtractDialogState>(open_extract_dialog(archive));
  return dialog;
}

namespace {

// A failure of a dropped package or sound bank replaces an idle, finished
// or failed job, never one that runs: its progress stays on screen.
void report_drop_failure(ArchiverApp& app, std::string message) {
  if (app.job.running()) {
    play_ui_sound(UiSound::Error);
    return;
  }
  app.job = CompressJob::failed(std::move(message));
}

void route_single_drop(ArchiverApp& app, const fs::path& path, std::vector<std::string>& to_compress) {
  const FileKind kind = sniff_file(path.string());
  if (kind == FileKind::Package) {
    auto info = read_package_info(path.string());
    if (info) {
      app.dialog = ArchiverDialog{ArchiverDialogKind::OpenPackage, std::nullopt, path.string(), {}};
      play_ui_sound(UiSound::Pop);
    } else {
      report_drop_failure(app, info.error().message);
    }
    return;
  }
  if (kind == FileKind::SoundBank) {
    // While a compression runs the sound bank still goes to the extractor,
    // but this window stays open so that the compression can finish.
    bool close = !app.job.running();
    if (app.actions.launch_extractor) {
      if (auto failed = app.actions.launch_extractor(path.string(), true, close)) report_drop_failure(app, *failed);
    }
    return;
  }
  if (!app.job.running()) {
    fs::path first = find_first_volume(path.string());
    if (is_qob_archive(first)) {
      app.dialog = extract_dialog_for(first.string());
      play_ui_sound(UiSound::Pop);
      return;
    }
  }
  to_compress.push_back(path.string());
}

void route_drops(ArchiverApp& app, ArchiverWindowPort& window, bool& files_hovering) {
  std::vector<fs::path> dropped = window.dropped_files();
  files_hovering = window.files_hovering() || process_environment_value("QUOBRA_GUI_HOVER").has_value();
  // The hover sound is for a real drag entering the window, once per drag.
  bool real_hover = window.files_hovering();
  if (real_hover && !app.hover_latch) play_ui_sound(UiSound::Hover);
  app.hover_latch = real_hover;
  if (dropped.empty()) return;
  if (app.dialog.is_open()) {
    hand_drops_to_dialog(app, dropped);
    return;
  }
  std::vector<std::string> to_compress;
  if (dropped.size() == 1) {
    route_single_drop(app, dropped.front(), to_compress);
  } else {
    for (const auto& path : dropped) to_compress.push_back(path.string());
  }
  if (to_compress.empty()) return;
  app.chooser_open = false;
  if (app.actions.compress_into_destination) app.actions.compress_into_destination(app, to_compress);
}

void fit_zoom(ArchiverWindowPort& window) {
  auto monitor = window.monitor_size();
  float z = window.zoom();
  if (!monitor || !(monitor->x > 0) || !(monitor->y > 0) || !(z > 1)) return;
  float fit = std::min(monitor->x * z / 508, monitor->y * z / 568);
  if (fit >= 0.5f && z > fit + 0.01f && z != fit) window.set_zoom(fit);
}

void fit_window_size(ArchiverApp& app, ArchiverWindowPort& window) {
  float width = app.skin_dialog.open ? kWideWindowWidth : kWindowWidth;
  float z = window.zoom();
  if (app.sent_size == toolkit::Vec2{width, kWindowHeight} && std::abs(app.sent_zoom - z) < 0.001f) return;
  app.sent_size = {width, kWindowHeight};
  app.sent_zoom = z;
  auto monitor = window.monitor_size();
  if (monitor) width = std::max(std::min(width, monitor->x - 24), kWindowWidth);
  window.set_resizable(width > 501);
  window.set_inner_size({width, kWindowHeight});
  auto corner = window.outer_position();
  if (monitor && corner && corner->x + width > monitor->x - 8)
    window.move_outer({std::max(monitor->x - 8 - width, 8.0f), corner->y});
}

}  // namespace

void reset_settings_tick() { settings_tick.store(0); }

bool is_picture_path(const fs::path& path) {
  std::string name = path.filename().string();
  if (!is_valid_utf8(name) || name == "..") return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::string_view kPictures[] = {"jpg", "jpeg", "png", "webp", "bmp", "gif"};
  return std::find(std::begin(kPictures), std::end(kPictures), ext) != std::end(kPictures);
}

bool is_qob_archive(const fs::path& path) {
  if (probe_sfx_trailer(path.string())) return true;
  return sniff_file(path.string()) == FileKind::NativeArchive;
}

namespace {

// The notice comes once per settings file; the window keeps saying it.
bool take_settings_unsaved_notice(ArchiverApp& app) {
  if (app.settings_unsaved || !settings_unsaved_notice()) return false;
  app.settings_unsaved = true;
  return true;
}

}  // namespace

std::unique_ptr<ArchiverApp> new_archiver_app(toolkit::ToolkitContext& ctx, const ArchiverSwitches& switches,
                                              const std::optional<InitialCompressRequest>& request,
                                              ArchiverActions actions, const UpdateCheckStarter& start_update,
                                              const std::vector<SystemFont>& system_fonts) {
  auto app = std::make_unique<ArchiverApp>();
  // A build without its embedded faces still opens, in the toolkit's own.
  (void)install_window_fonts(ctx.font_set(), system_fonts);
  apply_skin_style(ctx);
  app->elevated_note = switches.elevated_note;
  app->destination = settings_destination();
  app->started_at = std::chrono::steady_clock::now();
  app->language_menu_open = switches.language_menu;
  app->skin_dialog.open = switches.skin_menu;
  app->skin_dialog.place_beside = true;
  if (!switches.no_update && start_update) app->update_receiver = start_update();
  app->legal_on = settings_get("legal") == "1";
  app->legal_text = remembered_legal_text();
  app->cover_on = settings_get("cover") == "1";
  app->cover_jpeg = remembered_cover();
  if (auto split = settings_get("split")) {
    if (auto bytes = parse_volume_size(*split)) {
      app->split_on = true;
      app->volume_size = *bytes;
    }
  }
  if (!app->split_on) app->volume_size = kDefaultVolumeSize;
  app->sfx_on = settings_get("sfx") == "1";
  app->repaint = ctx.repaint_handle();
  app->actions = std::move(actions);
  if (!app->actions.compress_into_destination) app->actions.compress_into_destination = compress_into_destination;

  if (switches.modal) {
    const std::string& modal = *switches.modal;
    if (modal == "about") app->dialog.kind = ArchiverDialogKind::About;
    else if (modal == "legal") {
      // The remembered statement, attached, whatever the pill says.
      app->dialog.kind = ArchiverDialogKind::Legal;
      auto legal = open_legal_dialog(app->legal_on, app->legal_text);
      legal->attach = true;
      app->dialog_state = std::move(legal);
    } else if (modal == "split") {
      app->dialog.kind = ArchiverDialogKind::Split;
      app->dialog_state = first_split_dialog();
    } else if (modal == "create-package") {
      app->dialog.kind = ArchiverDialogKind::CreatePackage;
    } else if (modal == "extract" && switches.archive) {
      // A later volume opens its set's first one, as a drop does.
      app->dialog = extract_dialog_for(find_first_volume(*switches.archive));
    }
  }
  app->chooser_open = switches.chooser;
  if (!switches.demo_paths.empty() && app->actions.compress_into_destination)
    app->actions.compress_into_destination(*app, switches.demo_paths);
  if (request && request->ask_where) {
    app->unplaced_request = *request;
  } else if (request) {
    // The file manager's archive goes to its own output, never split nor
    // made self-extracting.
    std::vector<std::string> items;
    for (const auto& item : request->items) items.push_back(item.string());
    start_compress_job(*app, items, request->output, false);
  }
  return app;
}

void update_archiver_app(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                         ArchiverWindowPort& window) {
  ctx.request_repaint_after(2.0);
  if (app.close_requested->load()) {
    window.close();
    return;
  }
  std::uint64_t tick = tick_of(ctx.input_time());
  if (settings_tick.exchange(tick) != tick) reread_settings(app, ctx);
  apply_skin_style(ctx);
  // This frame draws the result; the next one follows at once, as after
  // every change of a job's state.
  if (collect_finished_compression(app)) ctx.request_repaint();
  take_update_answer(app, ctx);
  bool files_hovering = false;
  route_drops(app, window, files_hovering);
  fit_zoom(window);
  fit_window_size(app, window);
  auto elapsed = std::chrono::steady_clock::now() - app.started_at;
  float clock = elapsed.count() < 0 ? 0.0f : std::chrono::duration<float>(elapsed).count();

  (void)take_settings_unsaved_notice(app);
  MainScreenFrame frame{app, ctx, files_hovering, clock};
  frame.real_drag = window.files_hovering();
  frame.time_step = ctx.input().time_step;
  // Under a dialog or the language menu, Escape belongs to them.
  frame.escape_pressed = ctx.escape_pressed() && !app.dialog.is_open() && !app.language_menu_open;
  frame.any_click = ctx.input().pointer.primary_click || ctx.input().pointer.secondary_click;
  draw_main_window(frame, painter, window);
  app.window_rect = frame.window_rect;
  if (app.job.running()) app.unplaced_request.reset();
  // A click of this frame that could not be saved shows the note in the next.
  if (take_settings_unsaved_notice(app)) ctx.request_repaint();
  if (!app.dialog.is_open() && app.language_menu_open && !app.window_rect.is_empty()) {
    toolkit::Painter& layer = ctx.begin_foreground("language-menu");
    paint_language_menu(app, ctx, layer);
    ctx.end_foreground();
  }
  if (app.actions.skin_chooser) {
    show_skin_dialog(ctx, app.window_rect, frame.full_rect, frame.top_band, app.skin_dialog,
                     *app.actions.skin_chooser);
  } else {
    NoFileChooser none;
    show_skin_dialog(ctx, app.window_rect, frame.full_rect, frame.top_band, app.skin_dialog, none);
  }
  show_waiting_output(app);
  // A dialog closed or replaced from outside the host leaves no state behind.
  if (!app.dialog.is_open()) app.dialog_state.reset();
  if (app.dialog.is_open() && !app.window_rect.is_empty()) {
    // A layer above the main window: its areas take the pointer first.
    toolkit::Painter& layer = ctx.begin_foreground("archiver-dialogs");
    show_archiver_dialogs(app.window_rect, app, ctx, layer, ctx.escape_pressed());
    ctx.end_foreground();
    // A dialog that closed in this frame (a job of its own ended, a button)
    // leaves the main window to be drawn without it at once.
    if (!app.dialog.is_open()) {
      ctx.request_repaint();
      return;
    }
    // A dialog asks for frames only while something in it moves: a job of its
    // own shows its progress once a second, a focused field's caret blinks.
    // Clicks and keys bring their own frames; otherwise the idle rate holds.
    if (app.workers.size() > 0)
      ctx.request_repaint_after(1.0);
    else if (ctx.focused_id())
      ctx.request_repaint_after(0.4);
  }
}

void exit_archiver_app(ArchiverApp& app) {
  app.workers.cancel_and_join_all();
  app.job = CompressJob{};
}

}  // namespace quobra
