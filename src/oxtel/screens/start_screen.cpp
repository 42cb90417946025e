/*
 * Draws the extractor's start screen and reads its input in the same pass, so a click is acted on
 * while its widget is being painted. show_start_screen builds one Frame (tools and colours) and
 * one Places (coordinates), then hands both to the paint functions, which go from the background
 * upwards. Whether app.job is set picks the progress ring or the drop zone, which share a centre
 * and radius. What must last between frames, such as the eased percentage and the open menus,
 * lives in ExtractorApp, while larger requests are appended to the action list. The functions
 * after the unnamed namespace hold the rules that can be tested without painting.
 */
#include "oxtel/screens/start_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "oxtel/kit/busy_progress.h"
#include "oxtel/kit/file_icon.h"
#include "oxtel/kit/language_popup.h"
#include "oxtel/kit/screen_chrome.h"
#include "oxtel/state/recent_archives.h"
#include "skin/palette.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/progress_state.h"
#include "util/saturating_cast.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/progress_ring.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skin_dialog.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Stroke;
using toolkit::Vec2;

// The dashes split a full turn evenly, about 0.1309 radians each. kDashLength is a fixed 55 % of
// that, so the two constants must change together.
constexpr int kDashes = 48;
constexpr float kDashLength = 0.0719948f;  // radians: 55 % of a dash's share of the ring
constexpr float kRingRadius = 92;
// Twice kRingRadius, so the clickable square just encloses the ring; its corners lie outside the
// circle and still take clicks.
constexpr float kZoneSide = 184;

// One frame's tools and colours.
struct Frame {
  // Context and painter are borrowed, so a Frame must not outlive the call that was given them.
  toolkit::ToolkitContext& ctx;
  toolkit::Painter& painter;
  // Copied once when the Frame is built, so drawing that takes its colours from it keeps one
  // palette until the frame ends.
  skin::Palette palette = skin::current_palette();
  Rgba8 at(skin::Rgba8 c, std::uint8_t alpha) const { return toolkit_colour_at_alpha(c, alpha); }
  Rgba8 solid(skin::Rgba8 c) const { return toolkit_colour(c); }
  std::uint8_t radius(float base) const {
    return skinned_radius(base, palette.radius_scale);
  }
  float text_width(std::string_view text, const toolkit::FontId& font) const {
    const LabelLayout layout = layout_label(ctx, text, font);
    return label_size(layout).x;
  }
};

// Where this frame draws: the screen's edges, centre and the two anchors.
struct Places {
  // All but width are screen coordinates, not offsets. For a screen from (1, 1) to (499, 559), cx
  // is 250, zy is 1 + 208 = 209 and ly is 1 + 334 = 335.
  float left, top, right, bottom, cx, width, zy, ly;
  explicit Places(const Rect& s)
      : left(s.min.x), top(s.min.y), right(s.max.x), bottom(s.max.y), cx(s.centre().x), width(s.width()),
        zy(s.min.y + kDropZoneCentreY), ly(s.min.y + kFirstLineY) {}
};

bool arabic() { return interface_is_right_to_left(); }

Rect square_at(Vec2 centre, float side) {
  return {{centre.x - side / 2, centre.y - side / 2}, {centre.x + side / 2, centre.y + side / 2}};
}

// A name or path cut with an ellipsis to max_width, its left edge at x and
// centred vertically on y; the width it took. It is content: it reads in its
// own direction ("…/Пакет 包 حزمة" keeps that order in every language).
float paint_cut_label(Frame& f, std::string_view text, const toolkit::FontId& font, float x, float y,
                      float max_width, Rgba8 colour) {
  // Returning 0 lets a caller add the result to x without a special case, for example for a path
  // that has no parent folder.
  if (text.empty() || max_width <= 0) return 0;
  const std::string fitted = cut_label_text(f.ctx, content_label(text), font, max_width);
  LabelLayout layout = layout_label(f.ctx, fitted, font);
  // Measured after the cut, so the returned width is that of the text really painted and not
  // max_width.
  const Vec2 size = label_size(layout);
  paint_label_layout(layout, f.painter, colour, {x, y - size.y / 2});
  return size.x;
}

void paint_chrome(Frame& f, ExtractorApp& app, AppHost& host, const Places& p, const Rect& screen,
                  std::vector<BrowserAction>& actions) {
  const float corner = 22 * f.palette.radius_scale;
  paint_screen_background(f.ctx, f.painter, screen, corner);
  paint_glow_disc(f.painter, f.at(f.palette.accent, 34), {p.cx, p.zy}, 200);
  paint_glow_disc(f.painter, f.at(f.palette.accent_soft, 18), {p.cx, p.top - 40}, 260);
  f.painter.stroke_rounded_rect(screen, f.radius(22), {1, f.at(f.palette.accent_soft, 46)},
                                toolkit::StrokeSide::Inside);

  // The top strip moves the window; the buttons over it are registered later
  // and so take the pointer first.
  const toolkit::Response handle =
      f.ctx.interact("start-drag", compact_screen_top_band(screen), toolkit::Sense::ClickAndDrag);
  if (handle.drag_started) f.ctx.start_system_move();

  // Read before the About button can change app.modal, so the button checks below judge the dialog
  // state as it was on entry.
  const bool no_dialog = std::holds_alternative<NoModal>(app.modal);
  // Slot 0 is centred 26 points from the right edge and each further slot lies 32 to the left:
  // with the right edge at 499, slot 3 is centred at 499 - 26 - 96 = 377. The title bar is given
  // only slot 0, yet its About button answers at slot 2, so the buttons placed here start at slot
  // 3.
  auto button = [&](int order) { return square_at({p.right - 26 - 32.0f * static_cast<float>(order), p.top + 26}, 26); };
  if (paint_title_bar(f.ctx, f.painter, button(0)) && no_dialog) {
    app.modal = AboutModal{};
    host.play_sound(UiSound::Pop);
  }
  const bool idle = !app.job.has_value();
  // A running job or an open dialog holds the switch back. The click only queues an action, so the
  // screen is still drawn to its end in this frame.
  if (switch_to_archiver_button(f.ctx, f.painter, button(3), idle).clicked && idle && no_dialog)
    push_action(actions, SwitchToArchiverAction{});
  sounds_toggle_button(f.ctx, f.painter, button(4));
  theme_toggle_button(f.ctx, f.painter, button(5));
  // Either toggle also clears the language flag, so opening the skins dialog here does not leave
  // the language popup open beside it.
  if (skins_menu_button(f.ctx, f.painter, button(6), app.skin_menu.open) && no_dialog) {
    toggle_skin_dialog(app.skin_menu);
    app.language_menu_open = false;
  }

  paint_screen_title(f.ctx, f.painter, "Oxtel", {p.cx, p.top + 56}, 30);
}

// Needs app.job to be set, since it is dereferenced at once; show_start_screen checks that before
// calling.
void paint_progress(Frame& f, ExtractorApp& app, AppHost& host, const Places& p) {
  const RunningJob& job = *app.job;
  // The two counters are loaded separately and may be out of step, so done is capped at total. A
  // total of 0 also makes done 0.
  const std::uint64_t total = BYTES_TOTAL.load();
  const std::uint64_t done = std::min(BYTES_DONE.load(), total);
  // The eased value is kept in app, so each frame moves on from the last one by its time step
  // instead of jumping to the target.
  app.shown_progress =
      ease_shown_progress(app.shown_progress, busy_target_percentage(done, total), f.ctx.input().time_step);

  const Vec2 centre{p.cx, p.zy};
  f.painter.stroke_circle(centre, kRingRadius, {9, f.solid(f.palette.track)});
  paint_progress_ring(f.painter, centre, kRingRadius, app.shown_progress / 100, f.solid(f.palette.accent));

  // The percentage and a small "%" beside it, the pair centred on the ring.
  const std::uint32_t percent =
      saturating_round<std::uint32_t>(std::clamp(app.shown_progress, 0.0f, 4294967295.0f));
  const Rgba8 fg = f.solid(f.palette.fg);
  const toolkit::SharedTextLayout number = f.ctx.layout_line(fmt::format("{}", percent), {"display-light", 84});
  const toolkit::SharedTextLayout sign = f.ctx.layout_line("%", {"display", 26});
  // Both layouts must exist, because each one's position depends on the other's size. With a
  // number 80 wide and a sign 20 wide the pair takes 104, so it starts 52 left of the centre.
  if (number && sign) {
    const float pair = number->size.x + 4 + sign->size.x;
    const float x = p.cx - pair / 2;
    const float number_top = p.zy - 2 - number->size.y / 2;
    f.painter.text(*number, {x, number_top}, fg);
    const float sign_bottom = number_top + 0.8f * number->size.y;
    f.painter.text(*sign, {x + number->size.x + 4, sign_bottom - sign->size.y}, fg);
  }

  const std::string title = job.kind == JobKind::Extracting ? tr("EXTRACTING") : tr("OPENING");
  paint_glow_label(f.ctx, f.painter, title, {"ui", 12}, f.solid(f.palette.accent_text), p.cx, p.ly, 3,
                   f.at(f.palette.accent, 5));
  // The job's text is usually a file name: outside bytes.
  paint_fitted_text_owned(f.ctx, f.painter, true, content_label(terminal_safe_text(job.text)), {"ui-light", 14}, p.cx,
                          p.ly + 21, p.width - 60, fg);
  const double elapsed = busy_elapsed_seconds(job.started, host.now());
  paint_fitted_text_owned(f.ctx, f.painter, true, busy_detail_line(done, total, elapsed), {"ui-light", 12}, p.cx,
                          p.ly + 39, p.width, f.solid(f.palette.fg_dim));

  // Once cancelling is requested, the button is no longer offered and Escape is not consumed, so
  // the sound cannot play twice. The ring and texts above stay until app.job is cleared.
  if (CANCEL_REQUESTED.load()) return;
  // In the Escape test that follows, consume_key comes last in the && chain on purpose: it removes
  // the key from the input, so it must not run while a dialog still needs it.
  const bool clicked = skin_pill_button(f.ctx, f.painter, {{p.cx - 70, p.ly + 52}, {p.cx + 70, p.ly + 84}},
                                        tr("Cancel"), false, "cancel-open");
  // Escape cancels only while the button is offered and neither a dialog nor
  // the skins dialog takes the key.
  const bool escape = std::holds_alternative<NoModal>(app.modal) && !app.skin_menu.open &&
                      f.ctx.consume_key(toolkit::Key::Escape);
  if (clicked || escape) {
    host.play_sound(UiSound::Cancel);
    CANCEL_REQUESTED.store(true);
  }
}

void paint_arrow(Frame& f, const Places& p, double t, bool active) {
  const float bob = active ? 5.0f : 2.0f;
  // The absolute value keeps the arrow at or above its resting place, with one bounce every pi /
  // 2.2, about 1.43 seconds. At t = 0.714 an active arrow is lifted the full 5 points.
  const float b = std::abs(static_cast<float>(std::sin(2.2 * t))) * bob;
  const float y = p.zy - b;
  const float cx = p.cx;
  const Vec2 shaft[] = {{cx, y + 8}, {cx, y - 40}};
  const Vec2 head[] = {{cx - 17, y - 23}, {cx, y - 40}, {cx + 17, y - 23}};
  // Built from p.zy and not y, so the tray stands still while the arrow moves.
  const Vec2 tray[] = {{cx - 36, p.zy + 14}, {cx - 36, p.zy + 36}, {cx + 36, p.zy + 36}, {cx + 36, p.zy + 14}};
  const skin::Rgba8 colour = active ? f.palette.fg : f.palette.accent_soft;
  // The wide faint pass goes first as a halo; in the other order it would tint the solid lines.
  for (const auto& [width, alpha] : {std::pair{9.0f, std::uint8_t{28}}, std::pair{3.0f, std::uint8_t{255}}}) {
    const Stroke stroke{width, f.at(colour, alpha)};
    f.painter.polyline(shaft, stroke);
    f.painter.polyline(head, stroke);
    f.painter.polyline(tray, stroke);
  }
}

void paint_drop_zone(Frame& f, ExtractorApp& app, const Places& p, std::vector<BrowserAction>& actions) {
  const Vec2 centre{p.cx, p.zy};
  const toolkit::Response zone = f.ctx.interact("drop-zone", square_at(centre, kZoneSide), toolkit::Sense::Click);
  if (zone.hovered) f.ctx.set_cursor(toolkit::CursorShape::PointingHand);
  // Only whether the variable is set counts, not what it holds.
  const DropZoneLook look =
      drop_zone_look(app.files_hovering, std::getenv("QUOBRA_GUI_HOVER") != nullptr, zone.hovered);
  // A steady clock keeps the animation from jumping when the system time is changed.
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - app.started).count();

  if (look.active) paint_glow_disc(f.painter, f.at(f.palette.accent, 50), centre, 132);
  for (int i = 0; i < kDashes; ++i) {
    // Dash i starts 7.5 degrees after the one before, and the whole ring turns by a quarter radian
    // a second, a full turn in about 25 seconds. At t = 0, dash 12 runs from 1.571 to 1.643
    // radians.
    const float a = static_cast<float>(i * 2 * std::numbers::pi / kDashes - 0.25 * t);
    const std::vector<Vec2> dash = arc_points(centre, kRingRadius, a, a + kDashLength);
    if (look.active) f.painter.polyline(dash, {8, f.at(f.palette.accent, 60)});
    f.painter.polyline(dash, {2, f.at(f.palette.accent_soft, look.active ? 230 : 110)});
  }
  f.painter.stroke_circle(centre, 106, {1, f.at(f.palette.accent_soft, 30)});
  paint_arrow(f, p, t, look.active);

  // Follows invites_release and not active, so a pointer merely resting on the zone lights it
  // without changing the text.
  const std::string label = look.invites_release ? tr("Release to open") : tr("Drop a .qob, ZIP, TAR or GZ archive");
  paint_fitted_text_owned(f.ctx, f.painter, true, label, {"ui-light", 16}, p.cx, p.ly, p.width - 70,
                          f.solid(f.palette.fg));

  // "or choose an archive", centred as a whole; the link leads in Arabic.
  const std::string word = tr("or");
  const std::string link = tr("choose an archive");
  const toolkit::FontId word_font{"ui-light", 13};
  LabelLayout word_layout = layout_label(f.ctx, word, word_font);
  const Vec2 word_size = label_size(word_layout);
  // paint_sound_link is given no font, so this one has to match what it draws with, or the line
  // goes off centre.
  const Vec2 link_size = label_size(layout_label(f.ctx, link, {"ui", 13}));
  const float link_width = link_size.x;
  const float link_height = link_size.y;
  const float line_y = p.ly + 26;
  // With a word 14 wide and a link 110 wide the line takes 131 and starts 65.5 left of the centre.
  // The link then begins 21 after the start, or in Arabic at the start with the word 117 after it.
  const float start = p.cx - (word_size.x + 7 + link_width) / 2;
  const bool link_first = arabic();
  const float word_x = link_first ? start + link_width + 7 : start;
  const float link_x = link_first ? start : start + word_size.x + 7;
  paint_label_layout(word_layout, f.painter, f.solid(f.palette.fg_dim), {word_x, line_y - word_size.y / 2});
  const bool link_clicked =
      paint_sound_link(f.ctx, f.painter, link, "pick-archive", link_x, line_y - link_height / 2, f.palette);
  // One condition for both ways of asking, so a frame queues at most one chooser request.
  if (link_clicked || zone.clicked) push_action(actions, ChooseArchiveAction{});

  // The error and the administrator note share the same spot, so only one is shown and the error
  // wins.
  if (app.open_error) {
    // The reader's English failures quote names as they are.
    paint_fitted_text_owned(f.ctx, f.painter, true, message_line(opening_error_line(*app.open_error)),
                            {"ui-light", 12}, p.cx, p.ly + 50, p.width - 40, f.solid(f.palette.danger_text));
  } else if (app.show_elevated_note) {
    paint_fitted_text_owned(f.ctx, f.painter, true,
                            tr("Running as administrator: Windows blocks drag and drop from Explorer."),
                            {"ui-light", 11.5f}, p.cx, p.ly + 50, p.width - 40, f.solid(f.palette.marked_text));
  }
}

void paint_recent(Frame& f, ExtractorApp& app, AppHost& host, const Places& p) {
  // Loaded again on every draw, so an archive deleted meanwhile drops out at the next frame.
  const std::vector<std::string> recent = start_screen_recent_archives();
  if (recent.empty()) return;
  const std::string caption = tr("RECENT ARCHIVES");
  const LabelLayout caption_layout =
      layout_spaced_label(f.ctx, caption, {"ui", 10.5f}, f.solid(f.palette.fg_dim), 2);
  const Vec2 caption_size = label_size(caption_layout);
  const float caption_x = arabic() ? p.right - 28 - caption_size.x : p.left + 28;
  paint_label_layout(caption_layout, f.painter, f.solid(f.palette.fg_dim), {caption_x, p.bottom - 140});

  for (std::size_t i = 0; i < recent.size(); ++i) {
    const std::filesystem::path path(recent[i]);
    // Rows are 28 high and 30 apart. A third would span bottom - 60 to bottom - 32 and run into
    // the language button, which starts at bottom - 47, so raising kRecentRowsShown needs a new
    // layout.
    const float top = p.bottom - 120 + 30.0f * static_cast<float>(i);
    const Rect row{{p.left + 20, top}, {p.right - 20, top + 28}};
    const toolkit::Response r = f.ctx.interact(fmt::format("recent{}", i), row, toolkit::Sense::Click);
    if (r.hovered) {
      f.ctx.set_cursor(toolkit::CursorShape::PointingHand);
      // Filled before the icon and texts so that the highlight lies beneath them.
      f.painter.fill_rounded_rect(row, f.radius(9), f.at(f.palette.accent, 34));
    }
    const float mid = row.centre().y;
    paint_file_icon(f.ctx, f.painter, {{p.left + 28, mid - 10}, {p.left + 48, mid + 10}}, false, "qob");
    const float name_width = paint_cut_label(f, terminal_safe_text(display_to_string(path.filename())), {"ui", 13},
                                             p.left + 56, mid, 180, f.solid(f.palette.fg));
    // The folder follows the name's painted width: a name 60 wide puts it at left + 126. It may
    // then run to 10 points before the row's right edge.
    const float folder_x = p.left + 56 + name_width + 10;
    paint_cut_label(f, terminal_safe_text(display_to_string(path.parent_path())), {"ui-light", 11.5f}, folder_x, mid,
                    row.max.x - folder_x - 10, f.solid(f.palette.fg_dim));
    // The stored path is opened, not the cleaned text shown. app.job is checked at the click
    // itself, because opening an archive sets it and a later row must then do nothing.
    if (r.clicked && !app.job) open_file_in_window(app, host, recent[i], std::nullopt);
  }
}

}  // namespace

// Dragging sets both flags and the pointer alone sets only active, so invites_release never comes
// without active.
DropZoneLook drop_zone_look(bool files_hovering, bool hover_switch, bool pointer_over_zone) {
  const bool dragging = files_hovering || hover_switch;
  return {dragging || pointer_over_zone, dragging};
}

std::string opening_error_line(std::string_view message) {
  // Without a line feed, find gives npos and substr keeps the whole message.
  std::string_view line = message.substr(0, message.find('\n'));
  // Has to happen before the cleaning below, which would otherwise treat the carriage return as a
  // control character: "one\r\ntwo" becomes "one".
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Cleaned first and cut second, so the limit counts the characters shown, replacements included.
  // 81 two-byte letters are cut to 80, which is 160 bytes.
  return cut_to_characters(terminal_safe_text(line), kOpeningErrorCharacters);
}

std::vector<std::string> start_screen_recent_archives() {
  std::vector<std::string> recent = load_recent_archives();
  // Cut only after loading, which has already left out missing archives, so the next older one
  // moves up into a free place. The resize only ever shrinks the list.
  if (recent.size() > kRecentRowsShown) recent.resize(kRecentRowsShown);
  return recent;
}

// The chrome must come first because it paints the background. A recent row clicked here sets
// app.job after the drop zone was drawn, so the ring appears in the next frame, while the language
// button below already sees the job.
void show_start_screen(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                       const Rect& screen, std::vector<BrowserAction>& actions) {
  Frame f{ctx, painter};
  const Places p(screen);
  paint_chrome(f, app, host, p, screen, actions);
  if (app.job)
    paint_progress(f, app, host, p);
  else
    paint_drop_zone(f, app, p, actions);
  paint_recent(f, app, host, p);
  if (paint_language_button(ctx, painter, {{p.left + 20, p.bottom - 47}, {p.left + 190, p.bottom - 17}},
                            app.language_menu_open, app.job.has_value()))
    app.language_menu_open = !app.language_menu_open;
}

}  // namespace quobra
