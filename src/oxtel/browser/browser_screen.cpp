/*
 * Paints one frame of the archive browser window and turns what the pointer does there into view
 * changes, queued actions or requests to the caller. The main entry point builds a Painting, which
 * the section painters share, and runs them in a set order: background, header, navigation, action
 * bar, panes, status line, resize edges. The order matters twice over, because later shapes cover
 * earlier ones and a widget registered later takes the pointer from one beneath it. Scrolling,
 * sorting and selection change the view in place, while most commands are pushed to the action
 * list and window-level wishes come back as flags. The context menu is a separate call that
 * reports whether it should close.
 */
#include "oxtel/browser/browser_screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "oxtel/browser/browser_layout.h"
#include "oxtel/browser/details_pane.h"
#include "oxtel/browser/file_list.h"
#include "oxtel/kit/file_icon.h"
#include "oxtel/kit/icons.h"
#include "oxtel/kit/language_popup.h"
#include "oxtel/kit/screen_chrome.h"
#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/entry_texts.h"
#include "oxtel/model/pane_panel.h"
#include "oxtel/screens/dialog_card.h"
#include "settings/settings_file.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/text_block.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_background.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;
using Stroke = toolkit::Stroke;

// The UTF-8 bytes of U+2026, the one-character ellipsis, escaped so that the source file's own
// encoding plays no part.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// One frame's painting tools and colours.
struct Frame {
  // Both references belong to the caller, so a Frame must not be kept beyond the call it was made
  // for.
  toolkit::ToolkitContext& ctx;
  toolkit::Painter& painter;
  // Copied once when the Frame is made, so everything painted through it in one frame uses the
  // same set of colours.
  skin::Palette palette = skin::current_palette();
  Rgba8 at(skin::Rgba8 c, std::uint8_t alpha) const { return toolkit_colour_at_alpha(c, alpha); }
  Rgba8 solid(skin::Rgba8 c) const { return toolkit_colour(c); }
  // The skin scales the corners: callers give the unscaled radius and get back a whole number that
  // fits the painter's radius type.
  std::uint8_t radius(float base) const {
    return skinned_radius(base, palette.radius_scale);
  }
  // Measures the plain line, and gives 0 when the text cannot be laid out. It serves texts made by
  // the program, such as sizes; names that may need shaping go through label_width or
  // row_label_width.
  float text_width(std::string_view text, const toolkit::FontId& font) const {
    auto layout = ctx.layout_line(text, font);
    return layout ? layout->size.x : 0;
  }
  // The width as painted: a shaped script measured as its shaped picture,
  // at 1.25 × the size as the window's lines are, or at the font's own size
  // as in the rows of the tree and the list.
  float label_width(std::string_view text, const toolkit::FontId& font) const {
    return measure_spaced_label(ctx, text, font);
  }
  float row_label_width(std::string_view text, const toolkit::FontId& font) const {
    return measure_label(ctx, text, font);
  }
};

// Outside text (names, paths) as it may be shown: no control character can
// reach the layout, invalid UTF-8 replaced.
// Names are content: each reads in its own direction, whatever the window's.
std::string shown(std::string_view bytes) { return content_label(terminal_safe_text(bytes)); }

// How large a label in a script that is shaped is drawn: as the window's
// lines are (1.25 × the font), or, in the rows of the tree and the list, at
// the font's own size, so that a name holding Arabic stands at the size of
// the names around it.
enum class ShapedSize : bool { Line, Row };

// A label cut with an ellipsis to max_width and painted with its left edge at
// x, vertically centred on y; returns its width.
float paint_cut_label(Frame& f, std::string_view text, const toolkit::FontId& font, float x, float y,
                      float max_width, Rgba8 colour, ShapedSize shaped = ShapedSize::Line) {
  // Callers may pass a width that has run below zero, as a deep tree row or a long name in a
  // search result does. Nothing is painted then, and the 0 returned tells them that no room was
  // used.
  if (text.empty() || max_width <= 0) return 0;
  // The text is measured in the same mode it will be laid out in below; with the other mode's
  // measure, a shaped name could be cut too early or overrun max_width.
  const std::string fitted = fit_text_with_ellipsis(text, max_width, [&](std::string_view t) {
    return shaped == ShapedSize::Row ? f.row_label_width(t, font) : f.label_width(t, font);
  });
  const LabelLayout layout = shaped == ShapedSize::Row ? layout_label(f.ctx, fitted, font)
                                                       : layout_spaced_label(f.ctx, fitted, font, colour, 0);
  const Vec2 size = label_size(layout);
  // Here y is the middle of the line, so a label 16 points high centred on y = 100 starts at 92.
  paint_label_layout(layout, f.painter, colour, {x, y - size.y / 2});
  return size.x;
}

// Unlike paint_cut_label, this takes the top-left corner and does not shorten the text, so the
// caller must know that it fits. Returns the painted width.
float paint_label_at(Frame& f, std::string_view text, const toolkit::FontId& font, Vec2 top_left, Rgba8 colour,
                     float spacing = 0) {
  const LabelLayout layout = layout_spaced_label(f.ctx, text, font, colour, spacing);
  paint_label_layout(layout, f.painter, colour, top_left);
  return label_size(layout).x;
}

// Centres the text both ways and does not cut it. A text that may be long has to be fitted first,
// as paint_details does with the kind line.
void paint_centred(Frame& f, std::string_view text, const toolkit::FontId& font, Vec2 centre, Rgba8 colour) {
  const LabelLayout layout = layout_spaced_label(f.ctx, text, font, colour, 0);
  const Vec2 size = label_size(layout);
  paint_label_layout(layout, f.painter, colour, {centre.x - size.x / 2, centre.y - size.y / 2});
}

// max_width is handed on as given; only the gauge's caption in paint_folders sets one.
void paint_small_caption_at(Frame& f, std::string_view text, Vec2 top_left, float max_width = 0) {
  paint_small_caption(f.ctx, f.painter, text, top_left, max_width);
}

// The background and outline shared by the folder, list and details panes. The palette is repacked
// into the plain PanePalette, pane_panel_shapes decides radius, fill and outline from it, and the
// result is converted back to toolkit colours. The outline is stroked inside the rectangle, so it
// does not reach into the gap between panes.
void paint_pane(Frame& f, const Rect& rect) {
  PanePalette pane;
  pane.is_default = f.palette.is_default;
  pane.panel = {f.palette.panel_top.r, f.palette.panel_top.g, f.palette.panel_top.b, f.palette.panel_top.a};
  pane.accent_soft = {f.palette.accent_soft.r, f.palette.accent_soft.g, f.palette.accent_soft.b,
                      f.palette.accent_soft.a};
  pane.radius_scale = f.palette.radius_scale;
  const PanePanelShapes shapes = pane_panel_shapes(pane);
  f.painter.fill_rounded_rect(rect, shapes.corner_radius, {shapes.fill.r, shapes.fill.g, shapes.fill.b, shapes.fill.a});
  f.painter.stroke_rounded_rect(rect, shapes.corner_radius,
                                {shapes.outline_width, {shapes.outline.r, shapes.outline.g, shapes.outline.b,
                                                        shapes.outline.a}},
                                toolkit::StrokeSide::Inside);
}

// A button of the kit with its tooltip; true when clicked while enabled.
bool icon_button(Frame& f, std::string_view id, const Rect& rect, IconKind icon, std::optional<std::string_view> label,
                 bool enabled, bool selected, std::string_view tooltip = {}) {
  const toolkit::Response r = skin_icon_text_button(f.ctx, f.painter, rect, icon, label, enabled, selected, id);
  // Tooltips arrive untranslated and pass through tr here, so callers must not translate them
  // first. An empty one registers nothing, as with the buttons of the details pane.
  if (!tooltip.empty()) f.ctx.tooltip(id, tr(tooltip));
  return enabled && r.clicked;
}

// A small filled triangle centred at c, pointing down or right (or up).
void paint_triangle(Frame& f, Vec2 c, float w, float h, int direction, Rgba8 colour) {
  std::vector<Vec2> p;
  // w is the length of the flat side and h the distance from it to the tip, so the two swap axes
  // when pointing right: w = 8 and h = 5 give a shape 8 wide and 5 high pointing down, but 5 wide
  // and 8 high pointing right.
  if (direction == 0) p = {{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y - h / 2}, {c.x, c.y + h / 2}};      // down
  else if (direction == 1) p = {{c.x - h / 2, c.y - w / 2}, {c.x + h / 2, c.y}, {c.x - h / 2, c.y + w / 2}};  // right
  else p = {{c.x - w / 2, c.y + h / 2}, {c.x + w / 2, c.y + h / 2}, {c.x, c.y - h / 2}};                     // up
  f.painter.fill_polygon(p, colour);
}

void paint_chevron(Frame& f, Vec2 c, Rgba8 colour) { paint_icon(f.ctx, f.painter, IconKind::Forward, colour, c, 10); }

void paint_entry_mark(Frame& f, const Rect& square, bool folder, std::string_view name = {}) {
  // The name counts for files alone, where its extension goes to the icon painter; a folder passes
  // an empty extension whatever it is called.
  paint_file_icon(f.ctx, f.painter, square, folder, folder ? std::string() : file_extension_lower(name));
}

// The offset kept within the content; the kit's rail draws the bar and takes
// the wheel while allowed.
float scroll_area(Frame& f, std::string_view id, const Rect& area, float offset, float content_height,
                  bool wheel_allowed) {
  // The offset is this function's own copy, so the caller has to store the returned value in the
  // view, or the scrolling is lost with the frame.
  scroll_rail(f.ctx, f.painter, area, offset, id, content_height, wheel_allowed);
  return offset;
}

// What the section painters share during one frame. Host, view, input and actions are references
// to the caller's objects, so changes to them last beyond the frame; requests starts empty and is
// returned by value at the end.
struct Painting {
  Frame f;
  BrowserHost& host;
  ArchiveView& view;
  BrowserScreenInput& input;
  const Rect screen;
  std::vector<BrowserAction>& actions;
  BrowserScreenRequests requests;
  // True while no dialog, context menu or language menu is open and no work is running. Both
  // scroll areas and several header buttons depend on it.
  bool interactive = false;
  bool busy = false;
  // The archive's title, made fit for display once per frame, for use in the header, the first
  // crumb and the tree's root row.
  std::string title;
  float w() const { return screen.width(); }
};

void paint_background(Painting& p) {
  Frame& f = p.f;
  // A maximised window gets square corners so that it fills the screen to its edges; otherwise the
  // radius is 22 points times the skin's scale.
  const float r = p.input.maximised ? 0 : 22 * f.palette.radius_scale;
  paint_screen_background(f.ctx, f.painter, p.screen, r);
  // Both glows are centred outside the window, this one 60 points above the top edge and the next
  // 120 below the bottom, so that just a part of each shines in.
  paint_glow_disc(f.painter, f.at(f.palette.accent_soft, 16), {p.screen.min.x + 180, p.screen.min.y - 60}, 420);
  paint_glow_disc(f.painter, f.at(f.palette.accent, 14), {p.screen.centre().x, p.screen.max.y + 120}, 520);
  // Converting a float outside 0 to 255 to an 8-bit integer is undefined in C++, so the radius is
  // rounded and clamped before the cast.
  f.painter.stroke_rounded_rect(p.screen, static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f)),
                                {1, f.at(f.palette.accent_soft, 46)}, toolkit::StrokeSide::Inside);
}

void paint_header(Painting& p) {
  Frame& f = p.f;
  const Rect& s = p.screen;
  // The middle line of the title bar; the logo, the name, the cover and the buttons are all placed
  // relative to it.
  const float cy = s.min.y + 29;
  const Rect band = browser_header_band(s);
  // The draggable part stops 284 points short of the band's right end, which leaves the title-bar
  // buttons out of it.
  const toolkit::Response drag = f.ctx.interact("header-drag", {band.min, {band.max.x - 284, band.max.y}},
                                                toolkit::Sense::ClickAndDrag);
  // The double click is tested first, so one that also counts as the start of a drag maximises or
  // restores the window instead of moving it.
  if (drag.double_clicked) f.ctx.toggle_maximised();
  else if (drag.drag_started) f.ctx.start_system_move();

  const float mx = s.min.x + 32;
  f.painter.fill_circle({mx, cy}, 15, f.solid(f.palette.panel));
  f.painter.stroke_circle({mx, cy}, 12, {2, f.solid(f.palette.accent)});
  const Stroke arrow{2, f.solid(f.palette.fg)};
  // The logo's arrow points up, since y grows downwards: the shaft runs from 6 points below the
  // centre to 6.5 above it, where the two strokes of the head meet.
  f.painter.line_segment({mx, cy + 6}, {mx, cy - 6.5f}, arrow);
  const Vec2 head[] = {{mx - 4.5f, cy - 2}, {mx, cy - 6.5f}, {mx + 4.5f, cy - 2}};
  f.painter.polyline(head, arrow);

  const toolkit::FontId display{"display", 21};
  // Adds the 1.5 points of letter spacing for each of the name's five letters, because text_width
  // measures without spacing. The figures must change together with the text and the spacing
  // passed to paint_label_at below.
  const float name_width = f.text_width("Oxtel", display) + 1.5f * 5;
  const float name_left = s.min.x + 88 - name_width / 2;
  paint_glow_disc(f.painter, f.at(f.palette.accent, 6), {s.min.x + 88, cy}, name_width);
  paint_label_at(f, "Oxtel", display, {name_left, cy - 13}, f.solid(f.palette.fg), 1.5f);
  const float name_right = name_left + name_width;
  f.painter.line_segment({name_right + 11, cy - 13}, {name_right + 11, cy + 13}, {1, f.at(f.palette.accent_soft, 50)});
  // From here x is the left edge of whatever comes next: the cover tile if there is one, then the
  // title.
  float x = name_right + 22;

  if (p.input.cover.status != CoverStatus::None) {
    // The cover's tile; its placeholder until the worker's picture arrives.
    const Rect tile{{x, cy - 22}, {x + 44, cy + 22}};
    paint_cover_tile(f.ctx, f.painter, tile, p.input.cover.texture, "");
    // Registered after the drag area, so a press on the tile goes to the cover and does not move
    // the window.
    const toolkit::Response r = f.ctx.interact("header-cover", tile, toolkit::Sense::Click);
    if (r.hovered) f.ctx.set_cursor(toolkit::CursorShape::PointingHand);
    if (r.clicked && p.interactive) p.requests.open_cover = true;
    // The tile's 44 points and a gap of 10.
    x += 54;
  }

  // The room up to the buttons, less a gap of 20. In a window 1000 wide with x at 200 this is 1000
  // - 284 - 200 - 20 = 496. The floor of 60 keeps a stub of the title in a very narrow window,
  // where the sum could fall below zero.
  const float fit = std::max(s.max.x - 284 - x - 20, 60.0f);
  paint_cut_label(f, p.title, {"ui", 15}, x, cy - 9, fit, f.solid(f.palette.fg));
  float summary_x = x;
  if (p.view.listing.encrypted) {
    paint_icon(f.ctx, f.painter, IconKind::Lock, f.solid(f.palette.ok), {x + 6, cy + 10}, 12);
    // Moves only the summary line to clear the lock. Its width stays the same, and the 20-point
    // gap taken off in fit absorbs the 16 points of the shift.
    summary_x += 16;
  }
  paint_cut_label(f, archive_summary(p.view), {"ui-light", 11.5f}, summary_x, cy + 10, fit,
                  f.solid(f.palette.fg_dim));

  // Title-bar buttons, from the right.
  auto button_rect = [&](int order) {
    // Buttons are 26 points square, 32 apart, counted from the right. The last one, order 7, is
    // centred 26 + 224 = 250 points from the edge and begins at 263, inside the 284 points kept
    // free of title and drag area. A further button would need that figure raised.
    const float bx = s.max.x - 26 - 32.0f * static_cast<float>(order);
    return Rect{{bx - 13, cy - 13}, {bx + 13, cy + 13}};
  };
  {
    // The kit paints the button's ground and returns the colour for the sign, which is drawn here
    // on top of it. Close, maximise and minimise do not ask for p.interactive, so the window can
    // still be managed while a dialog is open or work is running.
    auto [r, colour] = skin_icon_button(f.ctx, f.painter, button_rect(0), "close");
    const Vec2 c = r.rect.centre();
    f.painter.line_segment({c.x - 5, c.y - 5}, {c.x + 5, c.y + 5}, {1.4f, colour});
    f.painter.line_segment({c.x - 5, c.y + 5}, {c.x + 5, c.y - 5}, {1.4f, colour});
    // Closing is only requested; the caller decides what happens to the window.
    if (r.clicked) p.requests.close_window = true;
  }
  {
    auto [r, colour] = skin_icon_button(f.ctx, f.painter, button_rect(1), "maximise");
    paint_icon(f.ctx, f.painter, IconKind::Maximise, colour, r.rect.centre(), 18);
    if (r.clicked) f.ctx.toggle_maximised();
  }
  {
    auto [r, colour] = skin_icon_button(f.ctx, f.painter, button_rect(2), "minimise");
    const Vec2 c = r.rect.centre();
    f.painter.line_segment({c.x - 5, c.y}, {c.x + 5, c.y}, {1.4f, colour});
    if (r.clicked) f.ctx.minimise();
  }
  {
    auto [r, colour] = skin_icon_button(f.ctx, f.painter, button_rect(3), "about");
    const Vec2 c = r.rect.centre();
    f.painter.stroke_circle(c, 7.5f, {1.2f, colour});
    paint_centred(f, "i", {"ui", 11}, c, colour);
    f.ctx.tooltip("about", tr("About Oxtel"));
    if (r.clicked && p.interactive) p.requests.open_about = true;
  }
  // The button is drawn as disabled only while work is running; with a dialog or menu open it
  // looks enabled, and the second test drops the click.
  if (switch_to_archiver_button(f.ctx, f.painter, button_rect(4), !p.busy).clicked && p.interactive)
    push_action(p.actions, SwitchToArchiverAction{});
  sounds_toggle_button(f.ctx, f.painter, button_rect(5));
  theme_toggle_button(f.ctx, f.painter, button_rect(6));
  // An open skin menu does not clear p.interactive, so the same button can also ask for the menu
  // to be closed.
  if (skins_menu_button(f.ctx, f.painter, button_rect(7), p.input.skin_menu_open) && p.interactive)
    p.requests.toggle_skin_menu = true;
}

void paint_breadcrumb(Painting& p, const Rect& bar) {
  Frame& f = p.f;
  ArchiveView& view = p.view;
  f.painter.fill_rounded_rect(bar, f.radius(11), f.at(f.palette.shade, 130));
  f.painter.stroke_rounded_rect(bar, f.radius(11), {1, f.at(f.palette.accent_soft, 45)}, toolkit::StrokeSide::Inside);
  // The path from the archive to the current folder; node 0 stands for the archive itself and
  // shows its title instead of a node name.
  const std::vector<NodeIndex> crumbs = breadcrumb_nodes(view);
  const toolkit::FontId font{"ui", 13};
  // Crumbs are measured as painted, each cut to 220 points: a name in a
  // shaped script is drawn larger than its plain line, and a crumb measured
  // short would run into the next crumb or the search's caption.
  auto label_of = [&](std::size_t i) {
    return fit_text_with_ellipsis(crumbs[i] == 0 ? p.title : shown(view.nodes[crumbs[i]].name), 220,
                                  [&](std::string_view t) { return f.label_width(t, font); });
  };
  // Long paths lose crumbs from the front, so the folders nearest the current one stay in sight.
  // The widths given are those of the cut labels, the same ones the loop below paints.
  const std::size_t first = first_shown_crumb(
      crumbs.size(), [&](std::size_t i) { return f.label_width(label_of(i), font); }, bar.width());
  // Stays 2 points inside the bar so that long content cannot paint over its outline.
  toolkit::ClipScope clip(f.painter, {{bar.min.x + 2, bar.min.y + 2}, {bar.max.x - 2, bar.max.y - 2}});
  const float cy = bar.centre().y;
  paint_icon(f.ctx, f.painter, IconKind::Archive, f.solid(f.palette.accent_soft), {bar.min.x + 18, cy}, 15);
  float x = bar.min.x + 32;
  // An ellipsis and a chevron stand for the crumbs left out; they take no clicks.
  if (first > 0) {
    paint_centred(f, kEllipsis, font, {x, cy}, f.solid(f.palette.fg_dim));
    paint_chevron(f, {x + 18, cy}, f.at(f.palette.fg_dim, 160));
    x += 30;
  }
  const bool searching = !active_search(view).empty();
  for (std::size_t i = first; i < crumbs.size(); ++i) {
    const NodeIndex node = crumbs[i];
    const std::string fitted = label_of(i);
    const float label_width = f.label_width(fitted, font);
    // Seven points of padding on each side of the label. A label 60 wide at x = 100 fills 100 to
    // 174, its chevron is centred on 181, and the next crumb starts at 190.
    const Rect area{{x, bar.min.y + 4}, {x + label_width + 14, bar.max.y - 4}};
    // The id comes from the node and not from the position in the bar, so a crumb keeps its
    // identity when those before it drop out.
    const toolkit::Response r = f.ctx.interact(fmt::format("crumb-{}", node), area, toolkit::Sense::Click);
    // While the search field holds text no crumb is marked as current; the tree uses the same
    // test.
    const bool current = node == view.current && view.search_text.empty();
    if (r.hovered) {
      f.painter.fill_rounded_rect(area, f.radius(8), f.at(f.palette.accent, 60));
      f.ctx.set_cursor(toolkit::CursorShape::PointingHand);
    } else if (current) {
      f.painter.fill_rounded_rect(area, f.radius(8), f.at(f.palette.accent, 30));
    }
    paint_cut_label(f, fitted, font, x + 7, cy, 220, current ? f.solid(f.palette.fg) : f.at(f.palette.fg, 200));
    // The busy flag goes along, so what a click may do during running work is settled in
    // click_crumb.
    if (r.clicked) click_crumb(view, node, p.busy, p.host, p.actions);
    const float end = area.max.x;
    if (i + 1 < crumbs.size()) paint_chevron(f, {end + 7, cy}, f.at(f.palette.fg_dim, 160));
    x = end + 16;
  }
  // After the loop x lies 16 points beyond the last crumb, so starting at x - 6 leaves a gap of
  // 10. The width then ends the caption 6 points before the bar's right edge.
  if (searching)
    paint_cut_label(f, tr("Search: \xE2\x80\x9C{}\xE2\x80\x9D", active_search(view)), {"ui-light", 12.5f}, x - 6, cy,
                    bar.max.x - x, f.solid(f.palette.accent_text));
}

void paint_navigation(Painting& p, const BrowserControls& c) {
  Frame& f = p.f;
  const Rect& s = p.screen;
  const float top = s.min.y + 60, bottom = s.min.y + 94;
  struct Nav {
    const char* id;
    IconKind icon;
    bool enabled;
    BrowserAction action;
    const char* tooltip;
  };
  // Each action is built whether or not its button is enabled; icon_button returns false for a
  // disabled one, so it is not pushed.
  const Nav navs[] = {{"nav-back", IconKind::Back, c.back, GoBackAction{}, "Back (Alt+Left)"},
                      {"nav-fwd", IconKind::Forward, c.forward, GoForwardAction{}, "Forward (Alt+Right)"},
                      {"nav-up", IconKind::Up, c.up, GoUpAction{}, "Up one folder (Backspace)"}};
  // Three buttons of 34 points in steps of 40 end 130 points from the left edge, which leaves 12
  // before the path bar at 142.
  float x = s.min.x + 16;
  for (const Nav& n : navs) {
    if (icon_button(f, n.id, {{x, top}, {x + 34, bottom}}, n.icon, std::nullopt, n.enabled, false, n.tooltip))
      push_action(p.actions, n.action);
    x += 40;
  }
  // Search field.
  const float w = std::min(0.3f * p.w(), 290.0f);
  const Rect field{{s.max.x - 16 - w, top}, {s.max.x - 16, bottom}};
  // A request for one frame. It is cleared in the caller's input at once, since otherwise the
  // field would take the keyboard back in each frame.
  if (p.input.focus_search) f.ctx.request_focus("search");
  p.input.focus_search = false;
  // The magnifier sits inside the field's right end: text and hint keep
  // clear of it.
  constexpr float kMagnifierRoom = 34;
  const toolkit::TextEditResponse edit = skin_field_beside_icon(
      f.ctx, f.painter, field, p.view.search_text, "Search in the whole archive (Ctrl+F)", "search", kMagnifierRoom);
  // The field has edited the view's search text in place. The rows for this frame were refreshed
  // before this point, so the flag leaves the new search to the next refresh, and the list starts
  // again from its top.
  if (edit.changed) {
    p.view.rows_dirty = true;
    p.view.list_scroll = 0;
  }
  paint_icon(f.ctx, f.painter, IconKind::Search, f.solid(edit.has_focus ? f.palette.fg : f.palette.fg_dim),
             {s.max.x - 34, field.centre().y}, 15);

  // The path bar gets what is left between the navigation buttons and the search field, with 12
  // points of space on either side.
  paint_breadcrumb(p, {{s.min.x + 142, top}, {field.min.x - 12, bottom}});
}

void paint_action_bar(Painting& p, const BrowserControls& c) {
  Frame& f = p.f;
  const Rect& s = p.screen;
  const float top = s.min.y + 106, bottom = s.min.y + 142;
  struct Button {
    const char* id;
    IconKind icon;
    std::string label;
    bool primary;
    bool enabled;
    // Empty for View and Open unless exactly one file is meant, because those actions need a node
    // to act on.
    std::optional<BrowserAction> action;
    const char* tooltip;
  };
  // The order is also the order of importance: where the window is too narrow, buttons are dropped
  // from the end, so Test goes first and Extract all last.
  std::vector<Button> buttons;
  buttons.push_back({"a-all", IconKind::Extract, tr("Extract all"), true, c.extract_all, ExtractDialogAction{},
                     "Extract everything (Ctrl+E with nothing selected)"});
  // Carries the targets, whereas Extract all passes none; an extract action without a list stands
  // for the whole archive.
  buttons.push_back({"a-sel", IconKind::Extract, c.selection_label, false, c.extract_selection,
                     ExtractDialogAction{std::optional<std::vector<NodeIndex>>(c.targets)},
                     "Extract the selection (Ctrl+E)"});
  buttons.push_back({"a-view", IconKind::View, tr("View"), false, c.view,
                     c.single_file ? std::optional<BrowserAction>(ViewAction{*c.single_file}) : std::nullopt,
                     "View the file (F3)"});
  buttons.push_back({"a-open", IconKind::OpenExternal, tr("Open"), false, c.open,
                     c.single_file ? std::optional<BrowserAction>(OpenAction{*c.single_file}) : std::nullopt,
                     "Open with its program"});
  buttons.push_back({"a-del", IconKind::Delete, tr("Delete"), false, c.remove, DeleteConfirmAction{c.targets},
                     "Delete from the archive (Del)"});
  buttons.push_back({"a-test", IconKind::Test, tr("Test"), false, c.test, TestAction{}, "Test the whole archive"});
  std::vector<float> widths;
  for (const Button& b : buttons) widths.push_back(labelled_button_width(f.ctx, b.label));
  // The leftmost of the four icon buttons begins 16 + 3 × 44 + 36 = 184 points from the right
  // edge, so the limit of 190 keeps 6 points clear of it.
  const std::size_t fitting = action_buttons_fitting(s.min.x + 16, widths, s.max.x - 190);
  float x = s.min.x + 16;
  for (std::size_t i = 0; i < fitting; ++i) {
    const Button& b = buttons[i];
    // The button call comes first in the condition because it also paints; testing the action
    // first would make a button without one vanish.
    if (icon_button(f, b.id, {{x, top}, {x + widths[i], bottom}}, b.icon, b.label, b.enabled, b.primary, b.tooltip) &&
        b.action)
      push_action(p.actions, *b.action);
    x += widths[i] + 8;
  }
  // The four icon buttons from the right.
  struct Tool {
    const char* id;
    IconKind icon;
    bool enabled;
    const char* tooltip;
  };
  // Listed from right to left. The switch below goes by the index, so an entry moved here must
  // have its case moved too.
  const Tool tools[] = {
      {"a-details", IconKind::DetailsPane, c.details, "Show or hide the details"},
      {"a-openarc", IconKind::FolderFilled, c.open_archive, "Open another archive"},
      {"a-dest", IconKind::Destination, c.destination,
       "Open the destination folder (last extraction, or the archive's folder)"},
      {"a-close", IconKind::Eject, c.close_archive, "Close the archive"}};
  for (int i = 0; i < 4; ++i) {
    const float right = s.max.x - 16 - 44.0f * static_cast<float>(i);
    const Rect r{{right - 36, top}, {right, bottom}};
    const bool pressed_look = i == 0 && p.view.show_details;
    if (!icon_button(f, tools[i].id, r, tools[i].icon, std::nullopt, tools[i].enabled, pressed_look, tools[i].tooltip))
      continue;
    switch (i) {
      case 0:
        // The panes are laid out after the action bar, so the details appear or vanish in this
        // same frame. The choice is also written to the settings; the result of that is ignored,
        // and the view keeps its new state even if writing fails.
        p.view.show_details = !p.view.show_details;
        (void)settings_set("oxtel_details", p.view.show_details ? "1" : "0");
        break;
      case 1: push_action(p.actions, ChooseArchiveAction{}); break;
      case 2:
        // Without a folder to show, the click does nothing and makes no sound.
        if (auto folder = destination_to_open(p.view.archive_path, settings_get("oxtel_last_dest"))) {
          p.host.open_with_desktop(*folder);
          p.host.play_sound(BrowserSound::Pop);
        }
        break;
      default: push_action(p.actions, CloseArchiveAction{}); break;
    }
  }
}

void paint_folders(Painting& p, const Rect& pane, const BrowserControls& c) {
  Frame& f = p.f;
  ArchiveView& view = p.view;
  paint_pane(f, pane);
  paint_small_caption_at(f, tr("FOLDERS"), {pane.min.x + 16, pane.min.y + 14});
  // The lowest 128 points of the pane are kept for the gauge card, and the tree ends 6 points
  // above it.
  const float gtop = pane.max.y - 128;
  const Rect area{{pane.min.x + 6, pane.min.y + 34}, {pane.max.x - 4, gtop - 6}};
  const std::vector<TreeRow> rows = visible_tree_rows(view);
  // Each tree row takes 27 points, so 40 open rows make 1080 points of content. The offset has to
  // be settled before the visible range is worked out from it.
  view.tree_scroll = scroll_area(f, "tree-scroll", area, view.tree_scroll, 27.0f * static_cast<float>(rows.size()), p.interactive);
  const VisibleRange range = visible_range(view.tree_scroll, 27, area.height(), rows.size());
  {
    toolkit::ClipScope clip(f.painter, area);
    for (std::size_t i = range.first; i < range.first + range.count; ++i) {
      const TreeRow& row = rows[i];
      const TreeNode& node = view.nodes[row.node];
      // With the offset at 20, row 3 starts 3 × 27 - 20 = 61 points below the area's top. The row
      // itself is 25 high, which leaves a gap of 2.
      const float top = area.min.y + 27.0f * static_cast<float>(i) - view.tree_scroll;
      const Rect r{{area.min.x, top}, {area.max.x - 10, top + 25}};
      const float mid = r.centre().y;
      // Each level is indented by 14 points, so a folder at depth 2 starts 8 + 28 = 36 points in.
      const float x = area.min.x + 8 + 14.0f * static_cast<float>(node.depth);
      // The expander lies on its row: registered after it, it takes the pointer.
      const toolkit::Response hit = f.ctx.interact(fmt::format("tree-{}", row.node), r, toolkit::Sense::Click);
      bool expander_clicked = false;
      if (row.expander) {
        const toolkit::Response e =
            f.ctx.interact(fmt::format("tree-tri-{}", row.node), {{x - 2, mid - 8}, {x + 14, mid + 8}}, toolkit::Sense::Click);
        expander_clicked = e.clicked;
      }
      // Both parts are needed: during a search the list is not tied to one folder, so no tree row
      // is highlighted then.
      const bool current = row.node == view.current && view.search_text.empty();
      if (current) f.painter.fill_rounded_rect(r, f.radius(8), f.at(f.palette.accent, 70));
      else if (hit.hovered) f.painter.fill_rounded_rect(r, f.radius(8), f.at(f.palette.accent, 30));
      if (row.expander) paint_triangle(f, {x + 6, mid}, 8, 5, row.expanded ? 0 : 1, f.solid(f.palette.fg_dim));
      const toolkit::FontId font{current ? "ui" : "ui-light", 12.5f};
      const Rgba8 colour = current ? f.solid(f.palette.fg) : f.at(f.palette.fg, 215);
      // Node 0 is the archive: it has the archive icon and the window's title instead of a folder
      // icon and a name of its own.
      if (row.node == 0) {
        paint_icon(f.ctx, f.painter, IconKind::Archive, f.solid(f.palette.accent_soft), {x + 6, mid}, 15);
        paint_cut_label(f, p.title, font, x + 20, mid, r.max.x - 6 - (x + 20), colour, ShapedSize::Row);
      } else {
        paint_entry_mark(f, {{x + 15, mid - 9}, {x + 33, mid + 9}}, true);
        paint_cut_label(f, shown(node.name), font, x + 38, mid, r.max.x - 6 - (x + 38), colour, ShapedSize::Row);
      }
      // A click on the expander stops here, so opening a branch does not also go to that folder.
      // The other call is made for each remaining visible row with its click flags, whether or not
      // it was clicked.
      if (expander_clicked) click_tree_expander(view, row.node);
      else click_tree_row(view, row.node, hit.clicked, hit.double_clicked, !c.tree, p.host, p.actions);
    }
  }

  // SPACE SAVED.
  const SpaceSavedGauge g = space_saved_gauge(view);
  const Rect card{{pane.min.x + 10, gtop}, {pane.max.x - 10, pane.max.y - 10}};
  f.painter.fill_rounded_rect(card, f.radius(12), f.at(f.palette.accent, 16));
  f.painter.stroke_rounded_rect(card, f.radius(12), {1, f.at(f.palette.accent_soft, 40)}, toolkit::StrokeSide::Inside);
  const Vec2 ring{pane.min.x + 56, gtop + 50};
  f.painter.stroke_circle(ring, 30, {7, f.solid(f.palette.track)});
  // With nothing saved only the empty track is shown; an arc of no length would leave a dot at the
  // top.
  if (g.ring_fraction > 0) {
    std::vector<Vec2> arc;
    // The number of segments follows the length of the arc: a quarter gets 16, the full ring 64,
    // and a tiny fraction still gets 2 so that a line can be drawn.
    const int steps = std::max(2, static_cast<int>(64 * g.ring_fraction));
    for (int i = 0; i <= steps; ++i) {
      // Starts at the top, at minus a quarter turn, and runs clockwise because y grows downwards.
      // A fraction of 0.25 ends at angle 0, on the ring's right. The loop includes the last step,
      // so the arc reaches its exact end.
      const float a = -std::numbers::pi_v<float> / 2 + 2 * std::numbers::pi_v<float> * g.ring_fraction *
                                                          static_cast<float>(i) / static_cast<float>(steps);
      arc.push_back({ring.x + 30 * std::cos(a), ring.y + 30 * std::sin(a)});
    }
    // The wide faint stroke is painted first as a glow, and the solid arc goes over it.
    f.painter.polyline(arc, {12, f.at(f.palette.accent, 30)});
    f.painter.polyline(arc, {7, f.solid(f.palette.accent)});
  }
  paint_centred(f, g.percent, {"display", 15}, ring, f.solid(f.palette.fg));
  const float x = pane.min.x + 100;
  // Fitted to the card like the sizes below it: some languages' caption is longer.
  paint_small_caption_at(f, tr("SPACE SAVED"), {x, gtop + 18}, card.max.x - x - 8);
  paint_label_at(f, g.saved, {"display", 20}, {x, gtop + 32}, f.solid(f.palette.ok_text));
  paint_cut_label(f, g.sizes, {"ui-light", 11.5f}, x, gtop + 74, card.max.x - x - 8, f.solid(f.palette.fg_dim));
  // The method's name moves right by 18 points when the lock of an encrypted archive stands before
  // it.
  const float method_x = card.min.x + (view.listing.encrypted ? 32 : 14);
  if (view.listing.encrypted)
    paint_icon(f.ctx, f.painter, IconKind::Lock, f.solid(f.palette.ok), {card.min.x + 20, card.max.y - 22}, 11);
  paint_cut_label(f, g.method, {"ui", 11.5f}, method_x, card.max.y - 22, card.width() - 40, f.at(f.palette.fg, 200));
}

void paint_file_list(Painting& p, const Rect& pane) {
  Frame& f = p.f;
  ArchiveView& view = p.view;
  paint_pane(f, pane);
  const float x0 = pane.min.x, y0 = pane.min.y, x1 = pane.max.x, y1 = pane.max.y;
  f.painter.line_segment({x0 + 10, y0 + 36}, {x1 - 10, y0 + 36}, {1, f.at(f.palette.accent_soft, 36)});

  // Select-all box.
  const Vec2 box{x0 + 20, y0 + 18};
  // The box's clickable square reaches 11 points from its centre each way, 22 across.
  const toolkit::Response all = f.ctx.interact("select-all", {{box.x - 11, box.y - 11}, {box.x + 11, box.y + 11}},
                                               toolkit::Sense::Click);
  paint_check_box(f.painter, select_all_ticked(view), all.hovered, box);
  if (all.clicked) click_select_all(view, p.actions);

  const ListColumns cols = list_columns(x0, x1);
  struct Header {
    std::string label;
    float left, right;
    bool right_aligned;
    SortColumn column;
  };
  std::vector<Header> headers{{tr("FILE NAME"), cols.name_left, cols.name_right, false, SortColumn::Name},
                              {tr("SIZE"), cols.size_left, cols.size_right, true, SortColumn::Size}};
  // The type column is left out when the pane is too narrow; the rows below ask the same flag, so
  // headings and cells agree.
  if (cols.wide) headers.push_back({tr("TYPE"), cols.type_left, cols.type_right, false, SortColumn::Type});
  headers.push_back({tr("MODIFIED"), cols.modified_left, cols.modified_right, false, SortColumn::Modified});
  for (const Header& h : headers) {
    const toolkit::Response r = f.ctx.interact("head-" + h.label, {{h.left - 4, y0 + 6}, {h.right + 4, y0 + 30}},
                                               toolkit::Sense::Click);
    if (r.hovered) {
      f.painter.fill_rounded_rect({{h.left - 4, y0 + 6}, {h.right + 4, y0 + 30}}, f.radius(6), f.at(f.palette.accent, 26));
      f.ctx.set_cursor(toolkit::CursorShape::PointingHand);
    }
    const bool sorted = view.sort_column == h.column;
    const toolkit::FontId font{"ui", 9.5f};
    const LabelLayout layout = layout_spaced_label(f.ctx, h.label, font, f.solid(f.palette.fg), 1.4f);
    const Vec2 size = label_size(layout);
    // A sorted, right-aligned heading gives up 14 points at its end for the triangle. With its
    // right edge at 500 and 30 points of text, it starts at 456 instead of 470, and the triangle
    // is centred on 495.
    const float lx = h.right_aligned ? h.right - (sorted ? 14 : 0) - size.x : h.left + 4;
    paint_label_layout(layout, f.painter, sorted ? f.solid(f.palette.fg) : f.solid(f.palette.fg_dim),
                       {lx, y0 + 18 - size.y / 2});
    if (sorted) {
      const Vec2 c = h.right_aligned ? Vec2{h.right - 5, y0 + 18} : Vec2{lx + size.x + 8 + 3.5f, y0 + 18};
      // Points up for ascending order and down for descending.
      paint_triangle(f, c, 7, 4.5f, view.sort_ascending ? 2 : 0, f.solid(f.palette.accent_soft));
    }
    if (r.clicked) {
      // The refresh follows directly, before the rows are read further down, so this frame does
      // not have to paint the list from before the change.
      change_sort(view, h.column);
      refresh_search_results(view);
    }
  }

  const Rect area{{x0 + 6, y0 + 40}, {x1 - 4, y1 - 6}};
  // A request for one scroll, cleared even when it cannot be met: the cursor's entry may be
  // missing from the rows, for instance when a search leaves it out, and the offset then stays as
  // it is. This comes before the scroll area, which still keeps the result within the content.
  if (view.reveal_cursor) {
    view.reveal_cursor = false;
    if (view.cursor) {
      const auto found = std::find(view.rows.begin(), view.rows.end(), *view.cursor);
      if (found != view.rows.end())
        view.list_scroll = scroll_revealing(static_cast<std::size_t>(found - view.rows.begin()), view.list_scroll,
                                            area.height());
    }
  }
  view.list_scroll = scroll_area(f, "list-scroll", area, view.list_scroll, 32.0f * static_cast<float>(view.rows.size()), p.interactive);
  // Behind the rows: a click on no row empties the selection. Registered
  // first so that the rows, registered after it, take the pointer.
  const toolkit::Response backdrop = f.ctx.interact("file-list", area, toolkit::Sense::Click);
  // Set by any click on a row or its check box, so that the end of the function can tell whether
  // the click fell on empty space.
  bool row_clicked = false;

  // Only the rows in sight are laid out and registered, which keeps a frame's cost tied to the
  // height of the pane and not to the size of the archive.
  const VisibleRange range = visible_range(view.list_scroll, 32, area.height(), view.rows.size());
  const bool searching = !active_search(view).empty();
  // Holds until the function returns, so rows partly scrolled out at the top cannot paint over the
  // headings.
  toolkit::ClipScope clip(f.painter, area);
  if (view.rows.empty()) {
    const toolkit::FontId font{"ui-light", 14};
    const std::string text =
        empty_list_text(view, area.width() - 32, [&](std::string_view t) { return f.label_width(t, font); });
    paint_centred(f, text, font, area.centre(), f.solid(f.palette.fg_dim));
  }
  for (std::size_t i = range.first; i < range.first + range.count; ++i) {
    const NodeIndex id = view.rows[i];
    const TreeNode& node = view.nodes[id];
    // Rows lie 32 points apart and are 30 high. With the offset at 100, row 10 starts 320 - 100 =
    // 220 points below the area's top.
    const float top = area.min.y + 32.0f * static_cast<float>(i) - view.list_scroll;
    const Rect r{{area.min.x, top}, {area.max.x - 12, top + 30}};
    const float mid = r.centre().y;
    const Vec2 check_centre{x0 + 20, mid};
    // The check box lies on its row: registered after it, it takes the pointer.
    const toolkit::Response hit = f.ctx.interact(fmt::format("row-{}", id), r, toolkit::Sense::Click);
    const toolkit::Response check = f.ctx.interact(
        fmt::format("check-{}", id), {{check_centre.x - 12, mid - 12}, {check_centre.x + 12, mid + 12}}, toolkit::Sense::Click);
    const bool selected = view.selection.contains(id);
    if (selected) {
      f.painter.fill_rounded_rect(r, f.radius(9), f.at(f.palette.accent, 64));
      f.painter.stroke_rounded_rect(r, f.radius(9), {1, f.at(f.palette.accent_soft, 70)}, toolkit::StrokeSide::Inside);
    } else if (hit.hovered || check.hovered) {
      f.painter.fill_rounded_rect(r, f.radius(9), f.at(f.palette.accent, 26));
    } else if (i % 2 == 1) {
      // The stripe goes by the row's index in the whole list, not by its place on screen, so it
      // scrolls along with its row.
      f.painter.fill_rounded_rect(r, f.radius(9), f.palette.dark ? Rgba8{4, 4, 4, 4} : Rgba8{0, 1, 1, 4});
    }
    // The keyboard cursor's outline; a selected row already has a stronger one.
    if (!selected && view.cursor == id)
      f.painter.stroke_rounded_rect(r, f.radius(9), {1, f.at(f.palette.accent_soft, 50)}, toolkit::StrokeSide::Inside);
    paint_check_box(f.painter, selected, hit.hovered || check.hovered, check_centre);
    paint_entry_mark(f, {{x0 + 42, mid - 12}, {x0 + 66, mid + 12}}, node.is_folder, node.name);
    const toolkit::FontId name_font{node.is_folder ? "ui" : "ui-light", 13.5f};
    // The name starts at x0 + 70, so this width ends it 104 points before the right edge of the
    // size column, which leaves that room for the size.
    const float name_max = cols.size_right - x0 - 174;
    const float name_width =
        paint_cut_label(f, shown(node.name), name_font, x0 + 70, mid, name_max, f.solid(f.palette.fg), ShapedSize::Row);
    // Search results can come from different folders, so the location follows the name in whatever
    // room is left, name_max - name_width - 18. For a name 120 wide out of 300 that is 162 points;
    // for one 290 wide it is negative, and nothing is painted.
    if (searching) {
      const float lx = x0 + 70 + name_width + 10;
      paint_cut_label(f, shown(entry_location(node)), {"ui-light", 11.5f}, lx, mid, x0 + 70 + name_max - lx - 8,
                      f.solid(f.palette.fg_dim), ShapedSize::Row);
    }
    const std::string size = format_size_short(node.size);
    const toolkit::FontId size_font{"ui-light", 12.5f};
    // Measured beforehand so that the size ends at the column's right edge. The extra point in the
    // width given below keeps rounding from cutting the last digits to an ellipsis.
    const float size_width = f.text_width(size, size_font);
    paint_cut_label(f, size, size_font, cols.size_right - size_width, mid, size_width + 1,
                    node.is_folder ? f.solid(f.palette.fg_dim) : f.at(f.palette.fg, 220), ShapedSize::Row);
    if (cols.wide)
      paint_cut_label(f, describe_entry_type(node), {"ui-light", 12}, cols.type_left, mid, 106, f.solid(f.palette.fg_dim),
                      ShapedSize::Row);
    paint_cut_label(f, format_modified_time(node.modified, view.time_shift), {"ui-light", 12}, cols.modified_left, mid,
                    140, f.solid(f.palette.fg_dim), ShapedSize::Row);

    // The check box has dealt with the click, so the rest is skipped; otherwise the row's own
    // handling might change the selection a second time.
    if (check.clicked) {
      click_row_check(view, id);
      row_clicked = true;
      continue;
    }
    const toolkit::FrameInput& frame_input = f.ctx.input();
    RowClick click;
    click.primary = hit.clicked;
    click.double_click = hit.double_clicked;
    click.secondary = hit.secondary_clicked;
    click.ctrl = frame_input.modifiers.ctrl;
    click.shift = frame_input.modifiers.shift;
    click.pointer = frame_input.pointer.position;
    if (click.primary || click.double_click || click.secondary) {
      row_clicked = true;
      // Reached only when there was a click of some kind. The row's handling comes first in the
      // condition so that it runs wherever the focus is. If it returns true while the search field
      // has the keyboard, the focus moves to the list, so the next keys go there and not into the
      // text.
      if (click_list_row(view, id, click, p.actions) && f.ctx.focused_id() == "search") f.ctx.request_focus("file-list");
    }
  }
  // Only the pointer empties it: Enter or Space while the list holds the
  // keyboard reach the backdrop as a click too, and Enter is meant for the
  // cursor's row (the keyboard step activates it).
  const bool pointer_click = backdrop.clicked && backdrop.hovered && f.ctx.input().pointer.primary_click;
  // Cleared after the loop, because only then is it known that no row or check box took the click.
  if (pointer_click && !row_clicked) view.selection.clear();
}

void paint_details(Painting& p, const Rect& pane) {
  Frame& f = p.f;
  ArchiveView& view = p.view;
  paint_pane(f, pane);
  paint_small_caption_at(f, tr("DETAILS"), {pane.min.x + 20, pane.min.y + 14});
  const DetailsContent d = details_content(view, p.busy);
  const float cx = pane.centre().x, left = pane.min.x + 20, width = pane.width() - 40, y = pane.min.y + 44;
  // Where the rows begin depends on the heading above them; both branches must set it.
  float rows_top;
  if (d.subject == DetailsSubject::Several) {
    paint_glow_disc(f.painter, f.at(f.palette.accent, 40), {cx, y + 34}, 70);
    // Three file icons of 50 points, each 10 points further right and down than the one before.
    // The last lies in front, which gives a stack.
    for (float k : {-10.0f, 0.0f, 10.0f}) paint_entry_mark(f, {{cx + k - 25, y + 34 + k - 31}, {cx + k + 25, y + 34 + k + 19}}, false);
    paint_centred(f, d.title, {"ui", 15}, {cx, y + 90}, f.solid(f.palette.fg));
    rows_top = y + 116;
  } else {
    paint_glow_disc(f.painter, f.at(d.subject == DetailsSubject::Folder ? f.palette.icon_dir : f.palette.accent, 40),
                    {cx, y + 34}, 70);
    // d.node is read only in the other branch, for a file or a folder; the archive has an icon of
    // its own.
    if (d.subject == DetailsSubject::Archive)
      paint_icon(f.ctx, f.painter, IconKind::Archive, f.solid(f.palette.accent_soft), {cx, y + 34}, 48);
    else
      paint_entry_mark(f, {{cx - 32, y + 2}, {cx + 32, y + 66}}, d.subject == DetailsSubject::Folder,
                       view.nodes[d.node].name);
    // A name in Arabic or an Indic script is shaped, and reads in its own direction.
    const float h = paint_text_block(f.ctx, f.painter, d.title, {"ui", 14.5f}, f.solid(f.palette.fg), left, y + 82, width,
                                     BlockAlignment::Centre);
    const toolkit::FontId kind_font{"ui-light", 12};
    paint_centred(f,
                  fit_text_with_ellipsis(d.kind_line, width,
                                         [&](std::string_view t) { return f.label_width(t, kind_font); }),
                  kind_font, {cx, y + 82 + h + 10 + 7}, f.solid(f.palette.fg_dim));
    // h is the painted height of the name, which may wrap, so all that follows moves down with it.
    // With h = 20 the kind line is centred on y + 119 and the rows start at y + 132.
    rows_top = y + 82 + h + 4 + 26;
  }
  const float limit = detail_rows_limit(pane.max.y, !d.buttons.empty());
  float ry = rows_top;
  for (const DetailRow& row : d.rows) {
    // Rows that would start below the limit are dropped so that they do not run into the buttons.
    // The summary of several entries is exempt from this.
    if (d.subject != DetailsSubject::Several && ry > limit) break;
    paint_small_caption_at(f, row.caption, {left, ry});
    const toolkit::FontId font{"ui-light", 12.5f};
    const float value_height = 16;
    paint_cut_label(f, row.value, font, left, ry + 16 + value_height / 2, width, f.at(f.palette.fg, 230));
    // Each row takes 42 points: 16 for the caption, 16 for the value and a gap of 10.
    ry += 16 + value_height + 10;
  }
  // Half the width less the 8-point gap: a width of 200 gives two cells of 96.
  const float cell = (width - 8) / 2;
  for (const DetailButton& b : d.buttons) {
    // Two rows of buttons 36 points high. The upper ends 62 points above the pane's bottom and the
    // lower begins at 54, so 8 points lie between them, and 18 remain below.
    const float upper = pane.max.y - 98, lower = pane.max.y - 54;
    Rect r;
    switch (b.cell) {
      case DetailCell::FirstRow: case DetailCell::FullUpper: r = {{left, upper}, {left + width, upper + 36}}; break;
      case DetailCell::FullLower: r = {{left, lower}, {left + width, lower + 36}}; break;
      case DetailCell::FirstLeft: r = {{left, upper}, {left + cell, upper + 36}}; break;
      case DetailCell::FirstRight: r = {{left + cell + 8, upper}, {left + width, upper + 36}}; break;
      case DetailCell::SecondLeft: r = {{left, lower}, {left + cell, lower + 36}}; break;
      case DetailCell::SecondRight: r = {{left + cell + 8, lower}, {left + width, lower + 36}}; break;
    }
    if (icon_button(f, b.id, r, b.icon, b.label, b.enabled, b.primary)) push_action(p.actions, b.action);
  }
}

void paint_status(Painting& p) {
  Frame& f = p.f;
  const Rect& s = p.screen;
  const float y = s.max.y - 25;
  // p.interactive is not tested here: it is false while the language menu is open, and the test
  // would keep this button from closing the menu again. The button is given the busy flag instead.
  if (paint_language_button(f.ctx, f.painter, {{s.min.x + 16, s.max.y - 40}, {s.min.x + 170, s.max.y - 10}},
                            p.input.language_menu_open, p.busy))
    p.requests.toggle_language_menu = true;
  const float status_left = s.min.x + 188;
  // The painted width is kept because the hint on the right has to stay clear of it. In a window
  // 520 points wide or less there is no room, and the width is 0.
  const float status_width =
      paint_cut_label(f, status_text(p.view), {"ui-light", 12}, status_left, y, p.w() - 520, f.solid(f.palette.fg_dim));
  // The hint ends at right − 150 and starts no nearer than 16 points after
  // the status text as painted; it gives way, shortened or left out.
  const float hint_right = s.max.x - 150;
  // The smaller of two limits. In a window 1000 wide with its left edge at 0 and a status text of
  // 200, the first gives 240 and the second 850 - 404 = 446, so the hint gets 240. A status text
  // of 480 brings the second down to 166, which then decides.
  const float room = std::min(std::max(p.w() - 760, 0.0f), hint_right - (status_left + status_width + 16));
  const toolkit::FontId hint_font{"ui-light", 11};
  const std::string hint = fit_hint_text(tr("Double-click to open \xC2\xB7 Right-click for more \xC2\xB7 Del deletes"), room,
                                         [&](std::string_view t) { return f.label_width(t, hint_font); });
  if (hint.empty()) return;
  // The fitted text is measured again, since it may be shorter than the room, and is placed so
  // that it ends at hint_right.
  const float hw = f.label_width(hint, hint_font);
  const LabelLayout layout = layout_spaced_label(f.ctx, hint, hint_font, f.at(f.palette.fg_dim, 150), 0);
  paint_label_layout(layout, f.painter, f.at(f.palette.fg_dim, 150), {hint_right - hw, y - label_size(layout).y / 2});
}

// Matched by index with the grip rectangles in sense_grips: four sides, then four corners. The two
// lists must keep the same order and length.
constexpr toolkit::ResizeDirection kGripDirections[] = {
    toolkit::ResizeDirection::North,     toolkit::ResizeDirection::South,     toolkit::ResizeDirection::West,
    toolkit::ResizeDirection::East,      toolkit::ResizeDirection::NorthWest, toolkit::ResizeDirection::SouthEast,
    toolkit::ResizeDirection::NorthEast, toolkit::ResizeDirection::SouthWest};

void sense_grips(Painting& p) {
  // A maximised window has no edges to pull.
  if (p.input.maximised) return;
  Frame& f = p.f;
  const Rect& s = p.screen;
  // The sides are 6 points deep and stop 16 short of each end, where the corner squares of 16
  // points take over, so no two grips overlap.
  const Rect grips[] = {
      {{s.min.x + 16, s.min.y}, {s.max.x - 16, s.min.y + 6}}, {{s.min.x + 16, s.max.y - 6}, {s.max.x - 16, s.max.y}},
      {{s.min.x, s.min.y + 16}, {s.min.x + 6, s.max.y - 16}}, {{s.max.x - 6, s.min.y + 16}, {s.max.x, s.max.y - 16}},
      {{s.min.x, s.min.y}, {s.min.x + 16, s.min.y + 16}},     {{s.max.x - 16, s.max.y - 16}, {s.max.x, s.max.y}},
      {{s.max.x - 16, s.min.y}, {s.max.x, s.min.y + 16}},     {{s.min.x, s.max.y - 16}, {s.min.x + 16, s.max.y}},
  };
  for (int i = 0; i < 8; ++i) {
    const toolkit::Response r = f.ctx.interact(fmt::format("resize-{}", i), grips[i], toolkit::Sense::Drag);
    // Only the start of the drag matters; from then on the window system carries out the resizing.
    if (r.drag_started) f.ctx.start_system_resize(kGripDirections[i]);
  }
}

}  // namespace

// Runs one frame of the browser, once per frame while an archive is shown. Actions are added to
// the caller's list, which is not emptied here, and are left to the caller to carry out; the
// returned requests concern the window, the menus and the dialogs. The view and the input are
// changed in place.
BrowserScreenRequests show_archive_browser(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                           BrowserHost& host, ArchiveView& view, BrowserScreenInput& input,
                                           const toolkit::Rect& screen, std::vector<BrowserAction>& actions) {
  // The values follow the order of Painting's members. The Frame fetches its palette by itself,
  // and the flags and the title are filled in just below, before anything is painted.
  Painting p{Frame{ctx, painter}, host, view, input, screen, actions, {}, false, false, {}};
  p.busy = input.busy;
  p.interactive = !input.dialog_open && !input.context_menu_open && !input.busy && !input.language_menu_open;
  p.title = content_label(archive_title(view.archive_path));
  paint_background(p);
  // Comes before the controls and the panes, so that they all work from the same rows.
  refresh_search_results(view);
  // Worked out once for the whole frame, so a selection changed by a click in the list reaches the
  // action buttons in the next frame.
  const BrowserControls controls = browser_controls(view, p.busy);
  paint_header(p);
  paint_navigation(p, controls);
  paint_action_bar(p, controls);
  // Laid out after the action bar, whose details button may just have changed show_details.
  const BrowserPanes panes = browser_panes(screen, view.show_details);
  paint_folders(p, panes.folders, controls);
  paint_file_list(p, panes.list);
  // There is no rectangle for the details while they are hidden, and the section is then skipped.
  if (panes.details) paint_details(p, *panes.details);
  paint_status(p);
  // Comes last so that the window's edges take the pointer from any pane or button they overlap.
  sense_grips(p);
  return p.requests;
}

// Paints the context menu over the screen and returns true when it should be closed; the caller
// has to do the closing, since app is read-only here. Call it after the browser, so that it lies
// on top and its blocking layer covers the widgets below.
bool show_context_menu(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, BrowserHost& host,
                       const ExtractorApp& app, const toolkit::Rect& screen, bool escape_pressed,
                       std::vector<BrowserAction>& actions) {
  // With no menu or no open archive there is nothing to show, and the answer is to close.
  if (!app.context_menu || !app.view) return true;
  Frame f{ctx, painter};
  const std::vector<ContextMenuItem> items = build_context_menu_items(app);
  const Rect panel = context_menu_rect({app.context_menu->x, app.context_menu->y}, items.size(), screen);
  // The blocking layer: registered first, so the menu's rows take the pointer.
  const toolkit::Response outside = ctx.interact("menu-block", screen, toolkit::Sense::Click);
  paint_glow_disc(painter, f.at(f.palette.shade, 120), panel.centre(), 200);
  painter.fill_rounded_rect(panel, f.radius(14), f.solid(f.palette.dialog_top));
  painter.stroke_rounded_rect(panel, f.radius(14), {1, f.at(f.palette.accent_soft, 80)}, toolkit::StrokeSide::Inside);
  // Escape closes the menu, but it is still painted for this last frame and a row clicked in the
  // same frame still counts.
  bool close = escape_pressed;
  bool chosen = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Rows are 218 points wide and 32 high, directly below one another inside a margin of 6. Row 2
    // runs from 70 to 102 points below the panel's top.
    const Rect row{{panel.min.x + 6, panel.min.y + 6 + 32.0f * static_cast<float>(i)},
                   {panel.min.x + 224, panel.min.y + 38 + 32.0f * static_cast<float>(i)}};
    const toolkit::Response r = ctx.interact(fmt::format("menu-{}", i), row, toolkit::Sense::Click);
    if (r.hovered) {
      painter.fill_rounded_rect(row, f.radius(8), f.at(f.palette.accent, 50));
      ctx.set_cursor(toolkit::CursorShape::PointingHand);
    }
    paint_icon(ctx, painter, items[i].icon, f.solid(f.palette.fg_dim), {row.min.x + 18, row.centre().y}, 15);
    paint_cut_label(f, items[i].label, {"ui-light", 13}, row.min.x + 38, row.centre().y, 170, f.solid(f.palette.fg));
    // The chosen flag lets at most one item act in a frame, and any choice closes the menu as
    // well.
    if (r.clicked && !chosen) {
      host.play_sound(BrowserSound::Click);
      push_action(actions, items[i].action);
      chosen = true;
      close = true;
    }
  }
  // The blocking layer also lies under the panel, so a click on the panel's own margin, beside the
  // rows, closes the menu just like a click elsewhere on the screen.
  if (outside.clicked && !chosen) close = true;
  return close;
}

}  // namespace quobra
