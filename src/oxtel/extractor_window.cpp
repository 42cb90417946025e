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
#include "oxtel/old_copies_cleanup.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"

namespace quobra {

namespace {

constexpr double kSettingsInterval = 2.0;

void paint_text_centred(toolkit::ToolkitContext& context, toolkit::Painter& painter, std::string_view text,
                        const toolkit::FontId& font, toolkit::Vec2 centre, toolkit::Rgba8 colour,
                        float spacing = 0) {
  auto layout = context.layout_line(text, font, spacing);
  if (!layout) return;
  const toolkit::Vec2 size = layout->size;
  painter.text(*layout, {centre.x - size.x / 2, centre.y - size.y / 2}, colour);
}

// The dialog over its blocking layer. Only the frame and the About content
// are drawn here; the other dialogs bring their own content.
void paint_modal(const ExtractorApp& app, toolkit::ToolkitContext& context, toolkit::Painter& painter,
                 const toolkit::Rect& screen) {
  const auto tag = static_cast<ModalTag>(app.modal.index());
  const skin::Palette palette = skin::current_palette();
  painter.fill_rounded_rect(screen, 22, toolkit_colour_at_alpha(palette.shade, 150));
  const SizePoints card = card_size(tag, {screen.width(), screen.height()}, {});
  if (card.width <= 0) return;
  const ScreenRect placed = centred_card({screen.min.x, screen.min.y, screen.width(), screen.height()}, card);
  const toolkit::Rect r{{placed.x, placed.y}, {placed.x + placed.width, placed.y + placed.height}};
  painter.fill_rounded_rect(r, 18, toolkit_colour(palette.dialog_top));
  painter.stroke_rounded_rect(r, 18, toolkit::Stroke{1, toolkit_colour_at_alpha(palette.accent_soft, 90)}, toolkit::StrokeSide::Inside);
  if (tag == ModalTag::About) {
    const float cx = r.centre().x;
    paint_text_centred(context, painter, tr("ABOUT"), {"ui", 11}, {cx, r.min.y + 30}, toolkit_colour(palette.accent_soft), 3);
    paint_text_centred(context, painter, "Oxtel", {"display", 21}, {cx, r.min.y + 120}, toolkit_colour(palette.fg));
    paint_text_centred(context, painter, tr("Version {}", kProgramVersion), {"ui-light", 13}, {cx, r.min.y + 160},
                       toolkit_colour(palette.fg_dim));
  }
}

}  // namespace

bool SharedSettingsFollower::follow(double now) {
  if (now < next_read) return false;
  next_read = now + kSettingsInterval;
  SOUNDS_ENABLED.store(sounds_setting_allows(settings_get("sounds")) ? 1 : 0);
  if (!skin_fixed)
    if (auto id = settings_get("skin")) skin::follow_skin_setting(*id);
  if (auto code = settings_get("language")) {
    const LanguageIndex language = parse_language_code(*code);
    if (language != kUnknownLanguage) CURRENT_LANGUAGE.store(language);
  }
  return true;
}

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
  context.request_repaint_after(kSettingsInterval);
  settings.follow(context.input_time());
  apply_skin_style(context);
  finish_background_job(app, host);

  fit_window_to_screen(app, context);
  const toolkit::Rect screen = window_screen_rect(context, {kCompactWindow.width, kCompactWindow.height});
  std::vector<BrowserAction> actions;
  if (browser_is_shown(app))
    show_browser_frame(app, host, context, painter, screen, actions);
  else if (auto skin = skin::shown_skin())
    paint_window_background(context, painter, *skin, screen, 22);
  if (!std::holds_alternative<NoModal>(app.modal)) paint_modal(app, context, painter, screen);
  execute_browser_frame_actions(app, host, context, actions);
  context.request_repaint_after(next_frame_delay(app));
}

}  // namespace quobra
