/*
 * Draws the archiver's main screen and acts on the clicks it receives. Drawing and input are one
 * pass: a control registers its area, reads the response and changes the app or calls the window
 * port at once, so the order of calls in draw_main_window decides both what is painted on top and
 * which overlapping area takes a click. The state of the job picks the view in the centre and
 * blocks the extractor switch and the language button while it runs. The rectangles computed on
 * the way are left in the frame for its owner.
 */
#include "archiver/main_screen.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <sys/stat.h>

#include "archiver/archiver_app.h"
#include "archiver/destination_row.h"
#include "archiver/drop_zone.h"
#include "archiver/language_menu.h"
#include "archiver/preset_row.h"
#include "archiver/progress_view.h"
#include "archiver/results_view.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/utf8_check.h"
#include "window_kit/label_painting.h"
#include "window_kit/language_flags.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/top_bar_glyphs.h"
#include "window_kit/window_background.h"
#include "window_kit/window_utilities.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::opaque_rgb;
using toolkit::Stroke;
using toolkit::Vec2;

namespace {


// Clamping comes before the narrowing cast, which would otherwise wrap: 300 becomes 255 here, not
// 44.
Rgba8 at_alpha(skin::Rgba8 c, int alpha) { return with_alpha(c, static_cast<std::uint8_t>(std::clamp(alpha, 0, 255))); }

void paint_frame(MainScreenFrame& frame, toolkit::Painter& painter, const Rect& w, const skin::Palette& palette) {
  // There may be no shown skin; the background is then left out, while the glows and the border
  // still come from the palette passed in.
  auto shown = skin::shown_skin();
  float radius = 22 * palette.radius_scale;
  if (shown) paint_window_background(frame.ctx, painter, *shown, w, radius);
  if (shown && shown->busy_background) {
    // A calm panel behind busy patterns, so that the labels stay readable.
    Rect backing{w.min + Vec2{9, 9}, w.max - Vec2{9, 9}};
    // The radius shrinks with the inset but is held at 0: a radius scale of 0.2 gives 4.4, and
    // taking 6 off would make it negative.
    paint_gradient_rect(painter, backing, at_alpha(shown->palette.panel_top, 200),
                        at_alpha(shown->palette.panel_bottom, 200), std::max(0.0f, radius - 6));
  }
  float cx = w.centre().x;
  paint_glow_disc(painter, at_alpha(palette.accent, 34), {cx, w.min.y + 208}, 200, palette.glow_strength);
  paint_glow_disc(painter, at_alpha(palette.accent_soft, 18), {cx, w.min.y - 40}, 260, palette.glow_strength);
  painter.stroke_rounded_rect(w, skinned_radius(22, palette.radius_scale), Stroke{1, at_alpha(palette.accent_soft, 46)},
                              toolkit::StrokeSide::Inside);
}

void paint_top_bar(MainScreenFrame& frame, toolkit::Painter& painter, ArchiverWindowPort& window, const Rect& w,
                   const skin::Palette& palette) {
  ArchiverApp& app = frame.app;
  toolkit::ToolkitContext& ctx = frame.ctx;
  const bool busy = app.job.running();
  // Registers and draws the button's body and returns the response with the colour for its glyph,
  // so the glyph must be painted after this call to lie on top.
  auto button = [&](int slot, std::string_view id) {
    Rect rect = toolkit::rect_from_size(top_bar_button_centre(w, slot) - Vec2{13, 13}, {26, 26});
    return skin_icon_button(ctx, painter, rect, id);
  };

  auto [close, close_colour] = button(0, "close");
  paint_close_glyph(painter, top_bar_button_centre(w, 0), close_colour);
  // Asking the window to close does not leave the function; the rest of the frame is still drawn.
  if (close.clicked) window.close();

  auto [minimise, minimise_colour] = button(1, "minimise");
  paint_minimise_glyph(painter, top_bar_button_centre(w, 1), minimise_colour);
  if (minimise.clicked) window.minimise();

  auto [about, about_colour] = button(2, "about");
  paint_about_glyph(ctx, painter, top_bar_button_centre(w, 2), about_colour);
  ctx.tooltip("about", tr("About Quobra"));
  if (about.clicked && !app.dialog.is_open()) app.dialog = ArchiverDialog{ArchiverDialogKind::About, {}, {}, {}};

  // The sounds switch is read once, before its button is drawn.
  const bool sounds_on = SOUNDS_ENABLED.load() != 0;
  auto [sounds, sounds_colour] = button(4, "sounds");
  paint_sound_glyph(painter, top_bar_button_centre(w, 4), sounds_colour, sounds_on);
  ctx.tooltip("sounds", tr(sounds_on ? "Sounds: on (click to switch them off)"
                                              : "Sounds: off (click to switch them on)"));
  if (sounds.clicked) {
    // The two branches order their steps differently on purpose: the Off sound is requested before
    // the switch goes to 0 and the On sound after it goes to 1, so both are requested while sounds
    // are enabled.
    if (sounds_on) {
      play_ui_sound(UiSound::Off);
      SOUNDS_ENABLED.store(0);
      settings_set("sounds", "off");
    } else {
      SOUNDS_ENABLED.store(1);
      play_ui_sound(UiSound::On);
      settings_set("sounds", "on");
    }
  }

  auto current = skin::current_skin();
  // No current skin counts as dark. Glyph, tooltip and click all refer to the brightness being
  // offered, so a dark skin shows the sun and switches to felmora-light, and a bright one shows
  // the moon and switches to felmora.
  const bool dark = !current || current->dark;
  auto [theme, theme_colour] = button(5, "theme");
  if (dark) paint_sun_glyph(painter, top_bar_button_centre(w, 5), theme_colour);
  else paint_moon_glyph(painter, top_bar_button_centre(w, 5), theme_colour);
  ctx.tooltip("theme", tr(dark ? "Bright colours" : "Dark colours"));
  if (theme.clicked) skin::apply_skin(dark ? "felmora-light" : "felmora");

  auto [skins, skins_colour] = button(6, "skins");
  paint_palette_glyph(painter, top_bar_button_centre(w, 6),
                      app.skin_dialog.open ? toolkit_colour(palette.fg) : skins_colour, palette);
  ctx.tooltip("skins", tr("Skins: the colours of the window"));
  if (skins.clicked && !app.dialog.is_open()) {
    toggle_skin_dialog(app.skin_dialog);
    // Toggling the skin panel puts the language menu away, so the two do not compete for the same
    // clicks.
    app.language_menu_open = false;
  }

  // The button stays registered during a job so that it can show the refusing cursor and a dimmed
  // glyph; the click itself is ignored then, as it is while a dialog is open.
  auto [to_oxtel, switch_colour] = button(3, "switch-oxtel");
  paint_switch_glyph(painter, top_bar_button_centre(w, 3), busy ? at_alpha(palette.fg_dim, 90) : switch_colour,
                     to_oxtel.hovered && !busy ? toolkit_colour(palette.accent) : at_alpha(palette.accent, 170),
                     palette);
  ctx.tooltip("switch-oxtel", tr("Switch to Oxtel (browse and extract archives)"));
  if (to_oxtel.hovered) ctx.set_cursor(busy ? toolkit::CursorShape::NotAllowed : toolkit::CursorShape::PointingHand);
  if (to_oxtel.clicked && !busy && !app.dialog.is_open() && app.actions.launch_extractor) {
    // The finished archive goes along while it is still there.
    std::string argument;
    bool pass = false;
    if (app.job.state == CompressJob::State::Done) {
      struct stat st {};
      // The archive may have been moved or deleted since the job finished. Unless a regular file
      // is still there, pass stays false and the extractor is started without a path.
      if (::stat(app.job.output.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        argument = display_text(app.job.output.string());
        pass = true;
      }
    }
    // Reached only when busy is false, so the failure message can replace an idle, finished or
    // failed job but not a running one.
    if (auto failed = app.actions.launch_extractor(argument, pass, true)) app.job = CompressJob::failed(*failed);
  }
}

Rect paint_title(MainScreenFrame& frame, toolkit::Painter& painter, const Rect& w, const skin::Palette& palette) {
  float cx = w.centre().x;
  Rect title = paint_glow_label(frame.ctx, painter, "Quobra", toolkit::FontId{"display", 30}, toolkit_colour(palette.fg),
                                cx, w.min.y + 56, 4, at_alpha(palette.accent, 6));
  float y = title.max.y + 8;
  // The line under the title is 40 pieces of 3.5, from -70 to 70 around the centre, whose opacity
  // falls off linearly to both sides. The outermost piece has its middle at -68.25, so f is 0.025:
  // the wide glow truncates to 0 and is skipped, while the thin line keeps an alpha of about 5.
  // Next to the centre f is 0.975, giving 29 and about 195.
  for (int i = 0; i < 40; ++i) {
    float x0 = -70 + 3.5f * static_cast<float>(i), x1 = x0 + 3.5f;
    float f = 1 - std::abs((x0 + x1) / 2) / 70;
    auto a1 = static_cast<int>(std::clamp(f * 30, 0.0f, 255.0f));
    auto a2 = static_cast<int>(std::clamp(f * 200, 0.0f, 255.0f));
    if (a1 > 0) painter.line_segment({cx + x0, y}, {cx + x1, y}, Stroke{3, at_alpha(palette.accent, a1)});
    if (a2 > 0) painter.line_segment({cx + x0, y}, {cx + x1, y}, Stroke{1, at_alpha(palette.accent_soft, a2)});
  }
  return title;
}

void paint_link_icon(toolkit::Painter& painter, std::string_view label, Vec2 c, bool hovered,
                     const skin::Palette& palette) {
  if (hovered) paint_glow_disc(painter, with_alpha(palette.accent_soft, 70), c, 39.9f, palette.glow_strength);
  // The shapes below are offsets from the centre, drawn for a disc of radius 19. Hovering enlarges
  // disc and shapes by the same ratio, so an offset of -9.5 becomes -10.5 while the radius becomes
  // 21.
  float s = hovered ? 21.0f / 19.0f : 1.0f, r = hovered ? 21.0f : 19.0f;
  auto poly = [&](std::initializer_list<Vec2> points, Rgba8 colour) {
    std::vector<Vec2> placed;
    for (Vec2 p : points) placed.push_back(c + p * s);
    painter.fill_polygon(placed, colour);
  };
  constexpr Rgba8 kWhite = opaque_rgb(0xFFFFFF);
  if (label == "Telegram") {
    painter.fill_circle(c, r, opaque_rgb(0x229ED9));
    poly({{-9.5f, -0.6f}, {8.8f, -8}, {5.6f, 8.6f}}, kWhite);
    poly({{-2.4f, 2.6f}, {8.8f, -8}, {-0.4f, 8.4f}}, opaque_rgb(0xC8DAEA));
    poly({{-2.4f, 2.6f}, {-0.4f, 8.4f}, {2.4f, 5}}, kWhite);
  } else if (label == "X") {
    painter.fill_circle(c, r, opaque_rgb(0x0F1419));
    painter.stroke_circle(c, r - 0.5f, Stroke{1.0f, with_alpha({255, 255, 255, 255}, 70)});
    painter.line_segment(c + Vec2{-6.5f, -7} * s, c + Vec2{6.5f, 7} * s, Stroke{3 * s, kWhite});
    painter.line_segment(c + Vec2{6.5f, -7} * s, c + Vec2{-6.5f, 7} * s, Stroke{1.6f * s, kWhite});
  } else {
    painter.fill_circle(c, r, opaque_rgb(0x5865F2));
    poly({{-4.5f, 7}, {-9, 4}, {-7.2f, -4.6f}, {-3.6f, -6.6f}, {3.6f, -6.6f}, {7.2f, -4.6f}, {9, 4}, {4.5f, 7}}, kWhite);
    // These two dots have the disc's own colour, so on the white shape they look like holes; they
    // must be painted after it.
    painter.fill_circle(c + Vec2{-3.1f, 0.6f} * s, 1.9f * s, opaque_rgb(0x5865F2));
    painter.fill_circle(c + Vec2{3.1f, 0.6f} * s, 1.9f * s, opaque_rgb(0x5865F2));
  }
}

void paint_footer(MainScreenFrame& frame, toolkit::Painter& painter, const Rect& w, const skin::Palette& palette) {
  toolkit::ToolkitContext& ctx = frame.ctx;
  float cy = w.max.y - 32;
  // Setting this variable to a link's label draws that icon as hovered without a pointer. The
  // match is exact and affects the drawing only, not the cursor or the click. Text that is not
  // valid UTF-8 is treated as an empty label.
  const char* forced = std::getenv("QUOBRA_GUI_ICON_HOVER");
  std::string_view forced_label = forced != nullptr && is_valid_utf8(forced) ? std::string_view(forced) : std::string_view();
  const Rect clip = painter.clip();
  for (int i = 0; i < 3; ++i) {
    const FooterLink& link = frame.app.footer_links[static_cast<std::size_t>(i)];
    // A build without this address has nowhere to send the click: no icon.
    if (link.target.empty()) continue;
    // The place depends on the link's index, not on how many icons were drawn, so a link without a
    // target leaves a gap. With the right edge at 499 the centres are at 339, 397 and 455.
    Vec2 centre{w.max.x - 160 + 58 * static_cast<float>(i), cy};
    Rect square{centre - Vec2{22, 22}, centre + Vec2{22, 22}};
    // Cutting the area down to the clip keeps the parts that are not visible from taking the
    // pointer.
    toolkit::Response area = ctx.interact("social/" + std::to_string(i), toolkit::intersect(square, clip),
                                          toolkit::Sense::Click);
    if (area.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
    ctx.tooltip("social/" + std::to_string(i), fmt::format("{}: {}", link.label, link.target));
    bool hovered = area.hovered || (forced != nullptr && forced_label == link.label);
    paint_link_icon(painter, link.label, centre, hovered, palette);
    // The address is a build setting, handed to the opener as one argument.
    if (area.clicked) open_externally(link.target);
  }

  bool busy = frame.app.job.running();
  Rect button{{w.min.x + 20, w.max.y - 47}, {w.min.x + 190, w.max.y - 17}};
  toolkit::Response language = ctx.interact("language-button", toolkit::intersect(button, clip), toolkit::Sense::Click);
  if (language.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  // During a job the button is still registered, but it is drawn dim, never highlighted, and its
  // click is dropped below.
  bool highlighted = !busy && (language.hovered || frame.app.language_menu_open);
  std::uint8_t radius = skinned_radius(15, palette.radius_scale);
  painter.fill_rounded_rect(button, radius, at_alpha(palette.accent, highlighted ? 46 : 16));
  painter.stroke_rounded_rect(button, radius, Stroke{1, at_alpha(palette.accent_soft, highlighted ? 150 : 60)},
                              toolkit::StrokeSide::Inside);
  std::uint8_t current = CURRENT_LANGUAGE.load() % 10;
  Rect flag = toolkit::rect_from_size({button.min.x + 11, cy - 7}, {21, 14});
  paint_language_flag(painter, flag, current);
  // The name starts 40 from the button's left edge, so a width of 108 ends it at 148, which is 5
  // short of the chevron at 153 in the 170 wide button.
  LabelLayout name = layout_fitted_label(ctx, kLanguageNames[current], toolkit::FontId{"ui-light", 12.5f}, 108);
  Vec2 size = label_size(name);
  paint_label_layout(name, painter, toolkit_colour(busy ? palette.fg_dim : palette.fg),
                     {flag.max.x + 8, cy - size.y / 2});
  float xr = button.max.x;
  std::array<Vec2, 3> chevron{Vec2{xr - 17, cy - 1.5f}, Vec2{xr - 9, cy - 1.5f}, Vec2{xr - 13, cy + 3.5f}};
  painter.fill_polygon(chevron, toolkit_colour(busy ? palette.fg_dim : palette.accent_soft));
  if (language.clicked && !busy) frame.app.language_menu_open = !frame.app.language_menu_open;
}

// Dragging the band at the top moves the window; the buttons laid over it
// are registered after it and take their clicks first.
void sense_drag_band(MainScreenFrame& frame, ArchiverWindowPort& window, const Rect& w, const Rect& area,
                     const Rect& clip) {
  // With the skin panel open the window is wider than w, and the band follows the full width so
  // that the strip above the panel moves the window too.
  float width = frame.app.skin_dialog.open ? area.width() : w.width();
  frame.top_band = toolkit::intersect(Rect{w.min, {w.min.x + width, w.min.y + 110}}, clip);
  toolkit::Response response = frame.ctx.interact("drag-band", frame.top_band, toolkit::Sense::Drag);
  if (response.drag_started) window.start_system_move();
}

void draw_centre(MainScreenFrame& frame, toolkit::Painter& painter, const Rect& w) {
  float cx = w.centre().x, cy = w.min.y + 208;
  // The state is read after the top bar has run, so a failed switch to the extractor shows in this
  // same frame. Idle and Failed share the drop zone, which receives the whole app and can tell
  // them apart.
  switch (frame.app.job.state) {
    case CompressJob::State::Running:
      draw_progress_view(frame.app, frame.ctx, painter, cx, cy, frame.time_step, frame.escape_pressed);
      break;
    case CompressJob::State::Done:
      draw_results_view(frame.app, frame.ctx, painter, cx, cy, frame.files_hovering);
      break;
    case CompressJob::State::Idle:
    case CompressJob::State::Failed:
      draw_drop_zone(frame.app, frame.ctx, painter,
                     DropZoneInput{cx, cy, frame.clock, frame.files_hovering, frame.real_drag, frame.escape_pressed,
                                   frame.any_click});
      break;
  }
}

}  // namespace

// Slots count from the right edge in steps of 32, which leaves 6 between buttons 26 wide. With the
// right edge at 499 and the top at 1, slot 0 is centred at (473, 27) and slot 6 at (281, 27).
Vec2 top_bar_button_centre(const Rect& w, int slot) {
  return {w.max.x - 26 - 32 * static_cast<float>(slot), w.min.y + 26};
}

void draw_main_window(MainScreenFrame& frame, toolkit::Painter& painter, ArchiverWindowPort& window) {
  Vec2 o{0, 0};
  // While the SKINS panel is open the window is widened for it as far as the
  // screen allows; the panel is placed in the window as it is this frame,
  // never in the width asked for, which a small screen or a resize still
  // pending may not give.
  const float drawn_width = painter.clip().max.x - o.x;
  // The smaller of the requested and the drawn width is taken, but at least 500, which the main
  // screen needs: 900 requested and 760 drawn gives 760, while 450 drawn gives 500.
  float area_width =
      frame.app.skin_dialog.open ? std::max(500.0f, std::min(frame.app.sent_size.x, drawn_width)) : 500.0f;
  frame.full_rect = {o, o + Vec2{area_width, 560}};
  // The main screen keeps this fixed 498 by 558 rectangle even when the skin panel widens the
  // area, so opening the panel moves none of its parts.
  Rect w{o + Vec2{1, 1}, o + Vec2{499, 559}};
  // Copied once for the frame: the parts that receive it keep matching colours even if the theme
  // button applies another skin halfway through.
  skin::Palette palette = skin::current_palette();
  paint_frame(frame, painter, w, palette);
  sense_drag_band(frame, window, w, frame.full_rect, painter.clip());
  paint_top_bar(frame, painter, window, w, palette);
  // The title comes before the preset row because that row is placed from the rectangle returned
  // here.
  Rect title = paint_title(frame, painter, w, palette);
  draw_preset_row(frame.app, frame.ctx, painter, title, w.centre().x);
  draw_centre(frame, painter, w);
  draw_destination_row(frame.app, frame.ctx, painter, w);
  paint_footer(frame, painter, w, palette);
  frame.window_rect = w;
}

}  // namespace quobra
