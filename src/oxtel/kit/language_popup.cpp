/*
 * Paints the language button and its popup in immediate mode and relaunches the program in another
 * language. The button reports a click, and the caller keeps the open flag, passing it back as
 * `menu_open`. While the popup is shown, each frame returns whether to close and which other
 * language was picked. restart_in_language() then turns that pick into a saved setting, a new
 * process and a request to close this window. Button and popup read the same CURRENT_LANGUAGE,
 * which nothing here changes, so the labels stay as they are until the new process runs.
 */
#include "oxtel/kit/language_popup.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "launch/program_location.h"
#include "oxtel/kit/widget_metrics.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/child_process.h"
#include "window_kit/label_painting.h"
#include "window_kit/language_flags.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// The remainder keeps the index inside the ten-entry name table whatever the atomic holds: a
// stored 12 reads as 2.
LanguageIndex current_language() { return CURRENT_LANGUAGE.load(std::memory_order_relaxed) % 10; }

}  // namespace

bool paint_language_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect, bool menu_open,
                           bool inactive) {
  const toolkit::Response r = ctx.interact("language", rect, toolkit::Sense::Click);
  if (r.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  // An open menu lights the button without the pointer; `inactive` overrides both reasons.
  const bool lit = !inactive && (r.hovered || menu_open);
  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = rounded_corner(15 * p.radius_scale);
  painter.fill_rounded_rect(rect, radius, with_alpha(p.accent, lit ? 46 : 16));
  painter.stroke_rounded_rect(rect, radius, {1, with_alpha(p.accent_soft, lit ? 150 : 60)}, toolkit::StrokeSide::Inside);

  const float cy = rect.centre().y;
  const LanguageIndex language = current_language();
  paint_language_flag(painter, {{rect.min.x + 11, cy - 7}, {rect.min.x + 32, cy + 7}}, language);
  // Of the 62 points held back, 40 on the left are for the flag and its margins and 22 on the
  // right for the arrow. A 154-point button leaves 92 for the name, and a longer name is fitted to
  // that.
  const LabelLayout name = layout_fitted_label(ctx, kLanguageOwnNames[language], {"ui-light", 12.5f}, rect.width() - 62);
  const Vec2 size = label_size(name);
  paint_label_layout(name, painter, toolkit_colour(inactive ? p.fg_dim : p.fg), {rect.min.x + 40, cy - size.y / 2});

  const Vec2 tip{rect.max.x - 13, cy + 1};
  const Vec2 arrow[] = {tip + Vec2{-4, -2.5f}, tip + Vec2{4, -2.5f}, tip + Vec2{0, 2.5f}};
  painter.fill_polygon(arrow, toolkit_colour(inactive ? p.fg_dim : p.accent_soft));

  // An inactive button drops its click here, before the sound, so it stays silent and the caller's
  // flag is not flipped.
  if (!r.clicked || inactive) return false;
  // `menu_open` is still the state before this click, so true means the menu is about to close.
  play_ui_sound(menu_open ? UiSound::Click : UiSound::Pop);
  return true;
}

// The height of 344 is 38 points of heading, ten rows of 30 and 6 points below the last row.
// Change it together with language_popup_row().
Rect language_popup_panel(const Rect& screen, bool start_screen) {
  const float left = screen.min.x + (start_screen ? 16.0f : 12.0f);
  const float bottom = screen.max.y - (start_screen ? 48.0f : 55.0f);
  return {{left, bottom - 344}, {left + 216, bottom}};
}

// Rows touch without gaps: row 3 runs from 128 to 158 points below the panel's top. The index is
// not checked.
Rect language_popup_row(const Rect& panel, int i) {
  const float top = panel.min.y + 38 + 30 * static_cast<float>(i);
  return {{panel.min.x + 6, top}, {panel.max.x - 6, top + 30}};
}

LanguagePopupFrame show_language_popup(toolkit::ToolkitContext& ctx, const Rect& screen, bool start_screen) {
  LanguagePopupFrame frame;
  toolkit::Painter& painter = ctx.begin_foreground("language-popup");
  const Rect panel = language_popup_panel(screen, start_screen);
  // Registered first, so the panel and its rows take the pointer before it.
  const toolkit::Response outside = ctx.interact("lang-blocker", screen, toolkit::Sense::Click);
  // The response is not needed, but the registration is: a click on the heading or the margins
  // lands on the panel instead of the blocker, so it does not close the popup.
  ctx.interact("lang-panel", panel, toolkit::Sense::Click);
  if (outside.clicked || ctx.consume_escape()) frame.close = true;

  const skin::Palette p = skin::current_palette();
  paint_modal_panel(painter, panel);
  const LabelLayout heading = layout_spaced_label(ctx, tr("LANGUAGE"), {"ui", 10}, toolkit_colour(p.fg_dim), 1.6f);
  paint_label_layout(heading, painter, toolkit_colour(p.fg_dim),
                     {panel.min.x + 16, panel.min.y + 20 - label_size(heading).y / 2});

  const LanguageIndex current = current_language();
  const std::uint8_t radius = rounded_corner(8 * p.radius_scale);
  for (int i = 0; i < 10; ++i) {
    const Rect row = language_popup_row(panel, i);
    // The index in the id keeps the ten rows apart, since they are all registered by the same
    // line.
    const toolkit::Response r = ctx.interact(fmt::format("lang-row-{}", i), row, toolkit::Sense::Click);
    if (r.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
    const bool is_current = i == current;
    // Hover wins over the current-language tint, so the current row also brightens under the
    // pointer.
    if (r.hovered || is_current) painter.fill_rounded_rect(row, radius, with_alpha(p.accent, r.hovered ? 60 : 34));
    if (is_current) painter.fill_circle({row.max.x - 14, row.centre().y}, 3, toolkit_colour(p.accent));
    const float cy = row.centre().y;
    paint_language_flag(painter, {{row.min.x + 10, cy - 7}, {row.min.x + 31, cy + 7}}, static_cast<std::uint8_t>(i));
    const LabelLayout name = layout_label(ctx, kLanguageOwnNames[static_cast<std::size_t>(i)], {"ui-light", 14});
    paint_label_layout(name, painter, toolkit_colour(p.fg), {row.min.x + 40, cy - label_size(name).y / 2});
    if (r.clicked) {
      play_ui_sound(UiSound::Click);
      frame.close = true;
      // Picking the language already in use leaves `chosen` empty, so the popup closes without a
      // restart.
      if (!is_current) frame.chosen = static_cast<LanguageIndex>(i);
    }
  }
  ctx.end_foreground();
  return frame;
}

std::vector<std::string> restart_arguments(const std::optional<std::string>& archive_path) {
  // An empty path counts as no archive; passed on, it would become an empty argument.
  if (!archive_path || archive_path->empty()) return {};
  // A name that begins with "-" must not read as one of the program's options.
  if (archive_path->starts_with('-')) return {"./" + *archive_path};
  return {*archive_path};
}

ProgramStarter default_program_starter() {
  return [](const std::string& program, const std::vector<std::string>& args) -> std::expected<void, std::string> {
    ChildSpec spec;
    spec.program = program;
    spec.arguments = args;
    spec.environment = environment_snapshot();
    const char* path = std::getenv("PATH");
    // Without a PATH in the environment the program is looked up in the two standard folders.
    spec.search_path = path ? path : "/usr/bin:/bin";
    spec.output = ChildStream::Inherit;
    spec.errors = ChildStream::Inherit;
    auto child = start_child(spec);
    if (!child) return std::unexpected(child.error().message);
    // Not waited for: this window closes now and the new one lives on.
    return {};
  };
}

std::optional<std::string> restart_in_language(toolkit::ToolkitContext& ctx, LanguageIndex language,
                                               const std::optional<std::string>& archive_path,
                                               const ProgramStarter& start) {
  // Saved before the start, so that the new process finds the new language in the settings, and so
  // that the choice survives a failed start.
  settings_set("language", language_code(language));
  std::optional<std::string> error;
  if (auto program = running_program_path()) {
    // A program path that cannot be found and a start that fails both end up in `error`; neither
    // skips the close request below.
    if (auto started = start(program->string(), restart_arguments(archive_path)); !started) error = started.error();
  } else {
    error = program.error();
  }
  ctx.close_window();
  return error;
}

}  // namespace quobra
