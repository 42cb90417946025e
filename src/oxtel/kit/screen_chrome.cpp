/*
 * Paints the frame around the extractor's screens: background, title with underline, title bar and
 * round header buttons. The buttons share one pattern: skin_icon_button() handles the pointer and
 * returns the response with an ink colour, and the glyph is then painted in that ink. Close,
 * minimise, sounds and theme act on their click here, while about, skins and the archiver switch
 * hand theirs to the caller. State lives outside, in the skin registry, SOUNDS_ENABLED and the
 * settings, and is read again on each call.
 */
#include "oxtel/kit/screen_chrome.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/top_bar_glyphs.h"
#include "window_kit/window_background.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Stroke;
using toolkit::Vec2;

// The switch glyph: a ring around a downward arrow and a badge with a small
// arrow to the right.
void paint_switch_down_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 ink, Rgba8 badge, const skin::Palette& p) {
  painter.stroke_circle(c, 7.5f, {1.2f, ink});
  painter.line_segment(c - Vec2{0, 3.8f}, c + Vec2{0, 3.8f}, {1.4f, ink});
  const std::array<Vec2, 3> head{c + Vec2{-2.6f, 1.3f}, c + Vec2{0, 3.8f}, c + Vec2{2.6f, 1.3f}};
  painter.polyline(head, {1.4f, ink});
  // Painted after the ring, so the badge covers the ring's lower right part; its own small arrow
  // has to follow it.
  painter.fill_circle(c + Vec2{6, 6}, 3.6f, badge);
  const Rgba8 on_badge = toolkit_colour(p.accent_fg);
  painter.line_segment(c + Vec2{4.6f, 6}, c + Vec2{7.4f, 6}, {1, on_badge});
  const std::array<Vec2, 3> arrow{c + Vec2{6.4f, 5}, c + Vec2{7.4f, 6}, c + Vec2{6.4f, 7}};
  painter.polyline(arrow, {1, on_badge});
}

}  // namespace

void paint_screen_background(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect,
                             float corner_radius) {
  // Must come before the lookup, which needs the skins to be loaded. If there is still no skin to
  // show, nothing is painted.
  skin::ensure_skins_loaded();
  const skin::SkinRef shown = skin::shown_skin();
  if (!shown) return;
  paint_window_background(ctx, painter, *shown, rect, corner_radius);
  if (!shown->busy_background) return;
  const skin::Palette& p = shown->palette;
  // The inset panel sits 9 points inside the edge, and its corners are rounded 6 points less: a
  // radius of 12 becomes 6, and anything up to 6 becomes square.
  const Rect inset{rect.min + Vec2{9, 9}, rect.max - Vec2{9, 9}};
  paint_gradient_rect(painter, inset, with_alpha(p.panel_top, 200), with_alpha(p.panel_bottom, 200),
                      std::max(corner_radius - 6, 0.0f));
}

// Measures from the middle of the segment, so the two halves mirror each other and no segment
// reaches the full peak. With a peak of 30, segment 0 gives 0.75, cut to 0, and segments 19 and 20
// give 29.25, cut to 29. The clamp keeps a large peak from overflowing the byte.
std::uint8_t title_underline_alpha(int segment, float peak) {
  const float middle = (static_cast<float>(segment) + 0.5f) / 40 * 2 - 1;  // −1 … 1 across the line
  const float f = 1 - std::abs(middle);
  return static_cast<std::uint8_t>(std::clamp(peak * f, 0.0f, 255.0f));
}

void paint_screen_title(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, Vec2 centre,
                        float size) {
  const skin::Palette p = skin::current_palette();
  const Rect r = paint_glow_label(ctx, painter, text, {"display", size}, toolkit_colour(p.fg), centre.x, centre.y, size / 7.5f,
                                  with_alpha(p.accent, 6));
  // The proportions are set for size 30: there the line lies 8 points below the label and reaches
  // 70 points to each side. Other sizes scale with it.
  const float y = r.max.y + size * 8 / 30;
  const float h = size * 70 / 30;
  // A line segment has one colour, so the fade is built from 40 short ones. The count must match
  // the 40 in title_underline_alpha(). A wide faint stroke goes under a thin bright one to make
  // the glow.
  for (int i = 0; i < 40; ++i) {
    const Vec2 a{centre.x - h + 2 * h * static_cast<float>(i) / 40, y};
    const Vec2 b{centre.x - h + 2 * h * static_cast<float>(i + 1) / 40, y};
    painter.line_segment(a, b, {3, with_alpha(p.accent, title_underline_alpha(i, 30))});
    painter.line_segment(a, b, {1, with_alpha(p.accent_soft, title_underline_alpha(i, 200))});
  }
}

Rect compact_screen_top_band(const Rect& screen) { return {screen.min, {screen.max.x, screen.min.y + 110}}; }

// Places the buttons in steps of 32 points to the left of `rightmost`, which sets the size of all
// three.
bool paint_title_bar(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rightmost) {
  auto moved = [&](float dx) { return Rect{rightmost.min - Vec2{dx, 0}, rightmost.max - Vec2{dx, 0}}; };
  {
    auto [response, ink] = skin_icon_button(ctx, painter, rightmost, "close");
    paint_close_glyph(painter, rightmost.centre(), ink);
    if (response.clicked) ctx.close_window();
  }
  {
    const Rect r = moved(32);
    auto [response, ink] = skin_icon_button(ctx, painter, r, "minimise");
    paint_minimise_glyph(painter, r.centre(), ink);
    if (response.clicked) ctx.minimise();
  }
  const Rect r = moved(64);
  auto [response, ink] = skin_icon_button(ctx, painter, r, "about");
  paint_about_glyph(ctx, painter, r.centre(), ink);
  ctx.tooltip("about", tr("About Oxtel"));
  // About has no action of its own here, unlike close and minimise above, so its click goes to the
  // caller.
  return response.clicked;
}

toolkit::Response sounds_toggle_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect) {
  auto [response, ink] = skin_icon_button(ctx, painter, rect, "sounds");
  // Read before the click is handled, so the tooltip and glyph of this frame show the old state;
  // the repaint requested below brings the new one.
  const bool on = SOUNDS_ENABLED.load(std::memory_order_relaxed) != 0;
  ctx.tooltip("sounds", on ? tr("Sounds: on (click to switch them off)")
                           : tr("Sounds: off (click to switch them on)"));
  paint_sound_glyph(painter, rect.centre(), ink, on);
  if (response.clicked) {
    if (on) {
      // The "off" sound must still be heard, so it plays before the switch.
      play_ui_sound(UiSound::Off);
      SOUNDS_ENABLED = 0;
      settings_set("sounds", "off");
    } else {
      // The reverse order of switching off: sounds must be enabled first, or the "on" sound would
      // not be heard.
      SOUNDS_ENABLED = 1;
      play_ui_sound(UiSound::On);
      settings_set("sounds", "on");
    }
    ctx.request_repaint();  // the speaker shows its new state at once
  }
  return response;
}

std::string_view theme_toggle_target(bool current_skin_dark) { return current_skin_dark ? "felmora-light" : "felmora"; }

toolkit::Response theme_toggle_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect) {
  skin::ensure_skins_loaded();
  const skin::SkinRef current = skin::current_skin();
  // With no current skin the window counts as dark, so the button shows the sun and leads to
  // "felmora-light".
  const bool dark = !current || current->dark;
  auto [response, ink] = skin_icon_button(ctx, painter, rect, "theme");
  ctx.tooltip("theme", dark ? tr("Bright colours") : tr("Dark colours"));
  if (dark) paint_sun_glyph(painter, rect.centre(), ink);
  else paint_moon_glyph(painter, rect.centre(), ink);
  if (response.clicked) {
    // The target depends on brightness alone, so toggling twice from some other skin ends on a
    // default skin and not on the one it started from.
    skin::apply_skin(theme_toggle_target(dark));
    ctx.request_repaint();  // the whole window takes the new colours at once
  }
  return response;
}

bool skins_menu_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect, bool pressed) {
  auto [response, ink] = skin_icon_button(ctx, painter, rect, "skins");
  ctx.tooltip("skins", tr("Skins: the colours of the window"));
  const skin::Palette p = skin::current_palette();
  // While `pressed` is set the glyph keeps the full foreground colour, wherever the pointer is.
  paint_palette_glyph(painter, rect.centre(), pressed ? toolkit_colour(p.fg) : ink, p);
  return response.clicked;
}

toolkit::Response switch_to_archiver_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                            const Rect& rect, bool enabled) {
  auto [response, ink] = skin_icon_button(ctx, painter, rect, "switch-quobra");
  // Disabled, it still says what it would do.
  ctx.tooltip("switch-quobra", tr("Switch to Quobra (create archives)"));
  const skin::Palette p = skin::current_palette();
  if (response.hovered)
    ctx.set_cursor(enabled ? toolkit::CursorShape::PointingHand : toolkit::CursorShape::NotAllowed);
  // Clearing both clicks in the returned response means the caller can act on `clicked` without
  // checking `enabled` again. The hover stays, for the pointer shape.
  if (!enabled) response.clicked = response.double_clicked = false;
  const Rgba8 glyph = enabled ? ink : with_alpha(p.fg_dim, 90);
  // The badge turns solid only under the pointer and while enabled; otherwise it stays
  // translucent.
  const Rgba8 badge = response.hovered && enabled ? toolkit_colour(p.accent) : with_alpha(p.accent, 170);
  paint_switch_down_glyph(painter, rect.centre(), glyph, badge, p);
  return response;
}

}  // namespace quobra
