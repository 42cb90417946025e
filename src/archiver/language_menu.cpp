/*
 * Draws the language menu and carries out a choice made in it. Each painted frame lays out the
 * panel from the window rectangle, registers the backdrop and then the rows, and acts on a click
 * only after the last row is drawn. A choice that differs from the current language is saved and
 * the program started again, because this process keeps its own language to the end. A start that
 * fails becomes a message in the job slot.
 */
#include "archiver/language_menu.h"

#include <array>
#include <cmath>

#include "archiver/archiver_app.h"
#include "archiver/main_screen.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/child_process.h"
#include "window_kit/label_painting.h"
#include "window_kit/language_flags.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/skin_buttons.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Stroke;
using toolkit::Vec2;

namespace {


}  // namespace

// For a window rectangle from (1, 1) to (499, 559) the panel runs from (17, 160) to (233, 504),
// which ends 8 above the language button.
Rect language_menu_panel(const Rect& w) {
  Vec2 top_left{w.min.x + 16, w.max.y - 399};
  return toolkit::rect_from_size(top_left, {216, 344});
}

// Rows are 30 high without gaps, below a heading of 34: row 9 runs from 304 to 334 under the
// panel's top, leaving 10 of its 344.
Rect language_menu_row(const Rect& m, int i) {
  float step = 30 * static_cast<float>(i);
  return {{m.min.x + 6, m.min.y + 34 + step}, {m.max.x - 6, m.min.y + 64 + step}};
}

void paint_language_menu(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter) {
  skin::Palette palette = skin::current_palette();
  Rect m = language_menu_panel(app.window_rect);
  std::uint8_t radius = skinned_radius(14, palette.radius_scale);
  paint_glow_disc(painter, with_alpha(palette.accent, 30), m.centre(), 216, palette.glow_strength);
  paint_gradient_rect(painter, m, toolkit_colour(palette.dialog_top), toolkit_colour(palette.dialog_bottom),
                      14 * palette.radius_scale);
  painter.stroke_rounded_rect(m, radius, Stroke{1, with_alpha(palette.accent_soft, 100)},
                              toolkit::StrokeSide::Inside);

  // The remainder keeps the value a valid index for the ten rows and names.
  std::uint8_t current = CURRENT_LANGUAGE.load() % 10;
  LabelLayout heading = layout_spaced_label(ctx, tr("LANGUAGE"), toolkit::FontId{"ui", 10},
                                            toolkit_colour(palette.fg_dim), 2);
  Vec2 heading_size = label_size(heading);
  // For language 4 the heading is set against the right edge, so its measured width has to be
  // known before it is placed.
  float heading_x = current == 4 ? m.max.x - 16 - heading_size.x : m.min.x + 16;
  float heading_y = std::holds_alternative<SharedShapedText>(heading) ? m.min.y + 19 - heading_size.y / 2 : m.min.y + 13;
  paint_label_layout(heading, painter, toolkit_colour(palette.fg_dim), {heading_x, heading_y});

  // Everything but a row is the backdrop: a click on it, or Escape, closes
  // the menu; the rows are registered after it and take their own clicks.
  toolkit::Response backdrop = ctx.interact("language-backdrop", toolkit::intersect(app.window_rect, painter.clip()),
                                            toolkit::Sense::Click);
  bool dismissed = backdrop.clicked || ctx.consume_escape();
  // Kept until the loop ends so that the remaining rows are still painted; a chosen row also takes
  // precedence over Escape pressed in the same frame.
  std::optional<std::uint8_t> chosen;
  for (int i = 0; i < 10; ++i) {
    Rect row = language_menu_row(m, i);
    float cy = m.min.y + 49 + 30 * static_cast<float>(i);
    toolkit::Response area = ctx.interact("lang-row/" + std::to_string(i), toolkit::intersect(row, painter.clip()),
                                          toolkit::Sense::Click);
    if (area.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
    if (area.clicked) chosen = static_cast<std::uint8_t>(i);
    if (area.hovered) painter.fill_rounded_rect(row, skinned_radius(8, palette.radius_scale), with_alpha(palette.accent, 60));
    else if (i == current) painter.fill_rounded_rect(row, skinned_radius(8, palette.radius_scale), with_alpha(palette.accent, 26));
    paint_language_flag(painter, {{m.min.x + 16, cy - 7.5f}, {m.min.x + 38, cy + 7.5f}}, static_cast<std::uint8_t>(i));
    LabelLayout name = layout_label(ctx, kLanguageNames[static_cast<std::size_t>(i)], toolkit::FontId{"ui-light", 14});
    Vec2 size = label_size(name);
    paint_label_layout(name, painter,
                       i == current ? toolkit_colour(palette.fg) : with_alpha(palette.fg, 210),
                       {m.min.x + 50, cy - size.y / 2});
    if (i == current) {
      std::array<Vec2, 3> check{Vec2{m.max.x - 27, cy}, Vec2{m.max.x - 23.5f, cy + 3.5f}, Vec2{m.max.x - 17, cy - 4}};
      painter.polyline(check, Stroke{1.6f, toolkit_colour(palette.accent_soft)});
    }
  }
  if (chosen) choose_language_row(app, *chosen, app.actions.language_restart);
  else if (dismissed) app.language_menu_open = false;
}

std::optional<std::string> restart_in_language(std::uint8_t language, const LanguageRestart& restart) {
  // Saved first: a restart that fails still leaves the choice for next time.
  (void)settings_set("language", language_code(language));
  // An unset function is turned into an ordinary error here, since calling an empty std::function
  // would throw.
  std::expected<std::string, std::string> program =
      restart.program ? restart.program() : std::unexpected(std::string("no program"));
  if (!program) return tr("Cannot start {}: {}", "quobra", program.error());
  ChildSpec spec;
  spec.program = *program;
  spec.environment = environment_snapshot();
  spec.output = ChildStream::Inherit;
  spec.errors = ChildStream::Inherit;
  auto child = start_child(spec);
  if (!child) {
    // The spawn helper's message already names the program; cutting that prefix off keeps the
    // translated sentence from naming it twice. A message that begins otherwise is used whole.
    std::string prefix = "Cannot start '" + *program + "': ";
    std::string reason = child.error().message.starts_with(prefix) ? child.error().message.substr(prefix.size())
                                                                   : child.error().message;
    return tr("Cannot start {}: {}", *program, reason);
  }
  if (restart.close_window) restart.close_window();
  return std::nullopt;
}

void choose_language_row(ArchiverApp& app, std::uint8_t language, const LanguageRestart& restart) {
  play_ui_sound(UiSound::Click);
  app.language_menu_open = false;
  if (language % 10 == CURRENT_LANGUAGE.load() % 10) return;
  if (auto failed = restart_in_language(language % 10, restart)) {
    // A running job keeps its slot, as assigning here would replace it.
    if (!app.job.running()) app.job = CompressJob::failed(*failed);
  }
}

}  // namespace quobra
