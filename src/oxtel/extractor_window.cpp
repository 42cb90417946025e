/*
 * Builds the extractor's state and runs one frame of its window. create_extractor_app fills the
 * state from the start request and the launch switches; update_extractor_window then collects a
 * finished job, follows the shared settings, takes dropped files, draws one screen with a possible
 * dialog above it, and lastly runs the actions the browser gathered. Every frame also asks for the
 * next one, after a delay that depends on what is going on.
 */
#include "oxtel/extractor_window.h"

#include <cstdlib>

#include "cli/option_parser.h"
#include "gui/toolkit_colour.h"
#include "gui/toolkit_style.h"
#include "gui/window_background.h"
#include "gui/window_fonts.h"
#include "i18n/translate.h"
#include "oxtel/browser_frame.h"
#include "oxtel/dialog_card.h"
#include "oxtel/dialog_frame.h"
#include "oxtel/file_drops.h"
#include "oxtel/old_copies_cleanup.h"
#include "oxtel/sfx_screen.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"

namespace quobra {

namespace {

// In seconds: the least time between two reads of the settings, and also a repaint request, so
// that an idle window still notices changes.
constexpr double kSettingsInterval = 2.0;

}  // namespace

bool SharedSettingsFollower::follow(double now) {
  if (now < next_read) return false;
  // Counted from now rather than from the missed deadline, so a late frame causes one read and no
  // burst to catch up.
  next_read = now + kSettingsInterval;
  SOUNDS_ENABLED.store(sounds_setting_allows(settings_get("sounds")) ? 1 : 0);
  if (!skin_fixed)
    if (auto id = settings_get("skin")) skin::follow_skin_setting(*id);
  if (auto code = settings_get("language")) {
    const LanguageIndex language = parse_language_code(*code);
    // An unknown code leaves the current language in place.
    if (language != kUnknownLanguage) CURRENT_LANGUAGE.store(language);
  }
  return true;
}

// The order of the tests matters: a running job gives one second even on the start or sfx screen.
// Without a job, those screens and batch modes 1 and 2 get about 30 frames a second, and an open
// archive gets four.
double next_frame_delay(const ExtractorApp& app) {
  if (app.job) return 1.0;
  if (!app.view || app.sfx || app.batch_mode == 1 || app.batch_mode == 2) return 0.033;
  return 0.25;
}

std::unique_ptr<ExtractorApp> create_extractor_app(toolkit::ToolkitContext& context, GuiStart start,
                                                   AppHost& host) {
  apply_skin_style(context);
  clear_old_temporary_copies();
  const LaunchSwitches switches = read_launch_switches();
  auto app = std::make_unique<ExtractorApp>();
  app->language_menu_open = switches.language_menu_open;
  app->show_elevated_note = switches.elevated_note;
  if (start.sfx_program) app->sfx = build_sfx_state(*start.sfx_program);
  if (start.batch) {
    // Mode and queue are filled in before the first archive is opened from them. A batch takes
    // precedence when the start also names a single file.
    app->batch_mode = static_cast<std::uint8_t>(start.batch->mode);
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
  // Comes before the drawing, so what it changes in the app shows in this same frame. The settings
  // are likewise followed before the style is applied.
  finish_background_job(app, host);
  context.request_repaint_after(kSettingsInterval);
  settings.follow(context.input_time());
  apply_skin_style(context);

  const toolkit::FrameInput& input = context.input();
  follow_file_hover(app, host, input.file_hover.has_value());
  take_dropped_files(app, host, input.dropped_files);

  fit_window_to_screen(app, context);
  const toolkit::Rect screen = window_screen_rect(context, {kCompactWindow.width, kCompactWindow.height});
  // Filled while the browser draws and carried out after the dialog, so these actions do not
  // change the app halfway through a frame.
  std::vector<BrowserAction> actions;
  if (browser_is_shown(app))
    show_browser_frame(app, host, context, painter, screen, actions);
  else if (app.sfx)
    show_sfx_screen(app, host, context, painter, screen);
  else if (auto skin = skin::shown_skin())
    paint_window_background(context, painter, *skin, screen, 22);
  if (!std::holds_alternative<NoModal>(app.modal)) {
    // The dialog takes Escape and Enter, so nothing drawn after it acts on them.
    const DialogKeys keys{context.consume_key(toolkit::Key::Escape), context.consume_key(toolkit::Key::Enter)};
    toolkit::Painter& layer = context.begin_foreground("oxtel-modal");
    run_dialog_step(app, host, context, layer, screen, keys);
    context.end_foreground();
  }
  execute_browser_frame_actions(app, host, context, actions);
  context.request_repaint_after(next_frame_delay(app));
}

}  // namespace quobra
