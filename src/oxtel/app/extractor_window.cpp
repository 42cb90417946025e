#include "oxtel/app/extractor_window.h"

#include <cstdlib>

#include <fmt/format.h>

#include "desktop/portal_file_chooser.h"
#include "i18n/translate.h"
#include "oxtel/app/file_drops.h"
#include "oxtel/app/old_copies_cleanup.h"
#include "oxtel/browser/browser_frame.h"
#include "oxtel/browser/browser_layout.h"
#include "oxtel/kit/busy_overlay.h"
#include "oxtel/kit/language_popup.h"
#include "oxtel/kit/screen_chrome.h"
#include "oxtel/model/desktop_processes.h"
#include "oxtel/screens/dialog_card.h"
#include "oxtel/screens/dialog_frame.h"
#include "oxtel/screens/sfx_screen.h"
#include "oxtel/screens/start_screen.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "window_kit/skin_dialog.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/toolkit_style.h"
#include "window_kit/window_background.h"
#include "window_kit/window_fonts.h"

namespace quobra {

namespace {

constexpr double kSettingsInterval = 2.0;

// The skin chosen in the other program, unless the skin dialog is showing a
// preview or it is the current one already; true when it became current.
bool follow_skin(const std::optional<std::string>& id) {
  skin::ensure_skins_loaded();
  const skin::SkinRef current = skin::current_skin();
  if (skin::shown_skin() != current || !id || (current && current->id == *id)) return false;
  skin::follow_skin_setting(*id);
  const skin::SkinRef now = skin::current_skin();
  return now && now->id == *id;
}

// True when the stored language is known and differs from the current one.
bool follow_language(const std::optional<std::string>& code) {
  if (!code) return false;
  const LanguageIndex language = parse_language_code(*code);
  if (language == kUnknownLanguage || language == CURRENT_LANGUAGE.load()) return false;
  CURRENT_LANGUAGE.store(language);
  return true;
}

}  // namespace

bool SharedSettingsFollower::follow(double now, bool* changed) {
  if (now < next_read) return false;
  next_read = now + kSettingsInterval;
  SOUNDS_ENABLED.store(sounds_setting_allows(settings_get("sounds")) ? 1 : 0);
  bool any = false;
  if (!skin_fixed) any |= follow_skin(settings_get("skin"));
  if (!language_fixed) any |= follow_language(settings_get("language"));
  if (changed) *changed = any;
  return true;
}

double next_frame_delay(const ExtractorApp& app) {
  if (app.job) return 1.0;
  if (!app.view || app.sfx || batch_extracts_by_itself(app)) return 0.033;
  return 0.25;
}

std::unique_ptr<ExtractorApp> create_extractor_app(toolkit::ToolkitContext& context, GuiStart start,
                                                   AppHost& host) {
  apply_skin_style(context);
  clear_old_temporary_copies();
  const LaunchSwitches switches = read_launch_switches();
  auto app = std::make_unique<ExtractorApp>();
  // A job's progress and its end are shown at once, not at the next timed
  // frame of a running job.
  app->job_wake = [repaint = context.repaint_handle()] { repaint.request_repaint(); };
  app->language_menu_open = switches.language_menu_open;
  app->skin_menu.open = switches.skin_menu_open;
  app->skin_menu.place_beside = switches.skin_menu_open;
  app->show_elevated_note = switches.elevated_note;
  if (start.sfx_program) app->sfx = build_sfx_state(*start.sfx_program);
  if (start.batch) {
    app->batch_mode = start.batch->mode;
    for (auto& path : start.batch->paths) app->batch_queue.push_back(path.string());
    open_next_batch_archive(*app, host);
  } else if (start.file) {
    open_file_in_window(*app, host, start.file->string(), password_switch());
  }
  if (switches.about_dialog) app->modal = AboutModal{};
  return app;
}

void update_extractor_window(ExtractorApp& app, AppHost& host, SharedSettingsFollower& settings,
                             toolkit::ToolkitContext& context, toolkit::Painter& painter) {
  // This frame draws what the result leads to; the next one follows at
  // once, as after every change of a job's state.
  if (finish_background_job(app, host)) context.request_repaint();
  reap_started_programs();
  context.request_repaint_after(kSettingsInterval);
  bool restyled = false;
  settings.follow(context.input_time(), &restyled);
  if (restyled) context.request_repaint_after(0);
  apply_skin_style(context);

  const toolkit::FrameInput& input = context.input();
  follow_file_hover(app, host, input.file_hover.has_value());
  take_dropped_files(app, host, input.dropped_files);

  fit_window_to_screen(app, context);
  const toolkit::Rect screen =
      window_screen_rect(context, app.sent_scale, {kCompactWindow.width, kCompactWindow.height});
  std::vector<BrowserAction> actions;
  if (browser_is_shown(app))
    show_browser_frame(app, host, context, painter, screen, actions);
  else if (app.sfx)
    show_sfx_screen(app, host, context, painter, screen);
  else
    show_start_screen(app, host, context, painter, screen, actions);
  if (!std::holds_alternative<NoModal>(app.modal)) {
    // The dialog takes Escape and Enter, so nothing drawn after it acts on them.
    const DialogKeys keys{context.consume_key(toolkit::Key::Escape), context.consume_key(toolkit::Key::Enter)};
    toolkit::Painter& layer = context.begin_foreground("oxtel-modal");
    const std::size_t shown = app.modal.index();
    run_dialog_step(app, host, context, layer, screen, keys);
    context.end_foreground();
    // A dialog that closed or changed leaves this frame's picture at once.
    if (app.modal.index() != shown) context.request_repaint_after(0);
  }
  // The job's card covers the browser; the start and self-extractor screens
  // show their own ring, and a file-manager batch has its own screen.
  if (app.job && app.view && !batch_extracts_by_itself(app)) {
    const BusyJobView job{app.job->kind, app.job->text, app.job->started};
    (void)show_busy_overlay(context, job, app.shown_progress, screen, host.now());
  }
  if (app.toast) {
    const ToastFrame toast = show_toast(context, app.toast->text, app.toast->folder.has_value(),
                                        app.toast->expires - host.now(), screen, app.view.has_value());
    if (toast.show_folder && app.toast->folder) host.open_with_desktop(*app.toast->folder);
    if (toast.remove) app.toast.reset();
  }
  // The language popup over either screen; kept open, not drawn, while a
  // dialog or a job holds the window.
  if (app.language_menu_open && std::holds_alternative<NoModal>(app.modal) && !app.job) {
    const LanguagePopupFrame popup = show_language_popup(context, screen, !browser_is_shown(app));
    if (popup.close) app.language_menu_open = false;
    if (popup.chosen) {
      const std::optional<std::string> archive = app.view ? std::optional(app.view->archive_path) : std::nullopt;
      if (auto error = restart_in_language(context, *popup.chosen, archive))
        fmt::print(stderr, "oxtel: the window could not start again in the new language: {}\n", *error);
    }
  }
  // The skins dialog, like the language popup, waits while a dialog or a
  // job's card holds the window.
  if (app.skin_menu.open && std::holds_alternative<NoModal>(app.modal) && !app.job) {
    PortalFileChooser chooser(modal_chooser_options(ChooserParent{context.x11_window_id()},
                                                    [&context] { return context.quit_requested(); }));
    const toolkit::Rect top_band =
        browser_is_shown(app) ? browser_header_band(screen) : compact_screen_top_band(screen);
    show_skin_dialog(context, screen, screen, top_band, app.skin_menu, chooser);
  }
  execute_browser_frame_actions(app, host, context, actions);
  show_settings_unsaved_notice(app, host);
  context.request_repaint_after(next_frame_delay(app));
}

}  // namespace quobra
