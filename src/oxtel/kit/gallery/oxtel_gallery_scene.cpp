/*
 * Paints three fixed screens from the extractor's drawing kit. The main one goes back to front in
 * a single pass: background, header, rows of widgets at hard-coded coordinates, then the busy
 * card, popup and toast. It draws through a wrapper context that fakes hovering by id, while the
 * other two screens use the window's context directly. Text, switches and the rail's offset are
 * members, so they last from one paint to the next; the job's byte counts go through shared
 * counters set before the card is shown.
 */
#include "oxtel/kit/gallery/oxtel_gallery_scene.h"

#include <chrono>
#include <cmath>
#include <string_view>

#include "i18n/translate.h"
#include "oxtel/kit/busy_overlay.h"
#include "oxtel/kit/file_icon.h"
#include "oxtel/kit/gallery/shown_hover_context.h"
#include "oxtel/kit/icons.h"
#include "oxtel/kit/language_popup.h"
#include "oxtel/kit/screen_chrome.h"
#include "oxtel/kit/skinned_widgets.h"
#include "skin/skin_registry.h"
#include "util/progress_state.h"
#include "window_kit/label_painting.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Vec2;

void caption(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, Vec2 at) {
  paint_small_caption(ctx, painter, text, at);
}

}  // namespace

void OxtelGalleryScene::paint(toolkit::ToolkitContext& window, toolkit::Painter& painter) {
  // Lives on the stack for this call and refers to `window`. The calls below must be given `ctx`:
  // a widget handed `window` itself would show its real hover state whatever its id.
  ShownHoverContext ctx(window);
  const Rect screen{{0, 0}, kOxtelGallerySize};
  paint_screen_background(ctx, painter, screen, 0);
  const skin::Palette p = skin::current_palette();

  // Chrome: title, title bar and header buttons.
  paint_screen_title(ctx, painter, "Oxtel", {kOxtelGallerySize.x / 2, 34}, 30);
  const Rect close{{kOxtelGallerySize.x - 40, 10}, {kOxtelGallerySize.x - 14, 36}};
  paint_title_bar(ctx, painter, close);
  // Header boxes are the close button's box moved left, 96 points for step 0 and 32 more per step:
  // step 0 spans x 984 to 1010, step 3 spans 888 to 914. The last button takes step 4 and 8 points
  // more, which widens the gap beside it from 6 to 14.
  auto header = [&](int step) {
    const float dx = 96 + 32.0f * static_cast<float>(step);
    return Rect{close.min - Vec2{dx, 0}, close.max - Vec2{dx, 0}};
  };
  switch_to_archiver_button(ctx, painter, header(0), true);
  sounds_toggle_button(ctx, painter, header(1));
  theme_toggle_button(ctx, painter, header(2));
  skins_menu_button(ctx, painter, header(3), false);
  switch_to_archiver_button(ctx, painter, {header(4).min - Vec2{8, 0}, header(4).max - Vec2{8, 0}}, false);

  // Icons at 16, 18 and 36 points, in two colours.
  caption(ctx, painter, tr("DETAILS"), {20, 66});
  const float sizes[] = {16, 18, 36};
  for (int row = 0; row < 3; ++row) {
    // Row centres fall at y 96, 126 and 166; the last gets 10 points extra because its 36-point
    // icons reach 18 points above their centre. With 22 kinds the last column is centred at x
    // 1042, inside the 1120-point width.
    const float y = 96 + 30.0f * static_cast<float>(row) + (row == 2 ? 10 : 0);
    for (int i = 0; i < kIconKindCount; ++i) {
      const toolkit::Rgba8 ink = row == 1 ? toolkit_colour(p.accent_soft) : toolkit_colour(p.fg);
      const float x = 34 + 48.0f * static_cast<float>(i);
      paint_icon(ctx, painter, static_cast<IconKind>(i), ink, {x, y}, sizes[row]);
    }
  }

  // Buttons: enabled, hovered, selected, selected and hovered, disabled.
  const float by = 200;
  struct ButtonLook {
    const char* id;
    bool enabled, selected;
  } looks[] = {{"g-enabled", true, false},   {"g-enabled-hover", true, false}, {"g-selected", true, true},
               {"g-selected-hover", true, true}, {"g-disabled", false, false}, {"g-disabled-hover", false, true}};
  const std::string label = tr("Extract all");
  const float w = labelled_button_width(ctx, label);
  float x = 20;
  for (const auto& look : looks) {
    skin_icon_text_button(ctx, painter, {{x, by}, {x + w, by + 36}}, IconKind::Extract, label, look.enabled,
                          look.selected, look.id);
    x += w + 8;
  }
  // `x` is not reset, so the icon-only buttons continue on the same line, 44 points apart: 36 wide
  // and 8 of gap.
  for (const auto& look : looks) {
    skin_icon_text_button(ctx, painter, {{x, by}, {x + 36, by + 36}}, IconKind::View, std::nullopt, look.enabled,
                          look.selected, std::string(look.id) + "-icon");
    x += 44;
  }
  // A label too long for its button shrinks instead of being cut.
  skin_icon_text_button(ctx, painter, {{20, by + 46}, {200, by + 82}}, IconKind::Delete,
                        tr("Delete from the archive (Del)"), true, false, "g-long");
  ToolbarPlacement bar{ctx, painter, 650, by + 30};
  toolbar_button(bar, IconKind::Copy, std::nullopt, false, true, "g-copy", "Copy the path");
  toolbar_button(bar, IconKind::Wrap, tr("Wrap long lines"), true, true, "g-wrap", "Wrap long lines");
  toolbar_button(bar, IconKind::Hex, std::nullopt, false, true, "g-hex-hover", "Text or hexadecimal view");
  toolbar_button(bar, IconKind::TextDocument, tr("Open in Notepad"), false, false, "g-notepad", "Open in Notepad");

  // Fields, caption, option rows and check boxes, between the popup and the card.
  const float left = 250, fy = 314;
  // The block spans x 250 to 640, with the popup's right edge at 244 and the card's left edge at
  // 660, so there is little room to widen it.
  caption(ctx, painter, tr("FOLDERS"), {left, fy - 16});
  skin_text_field(ctx, painter, {{left, fy}, {left + 190, fy + 34}}, search_, "Search in the whole archive (Ctrl+F)",
                  "g-search", false);
  skin_text_field(ctx, painter, {{left + 200, fy}, {left + 390, fy + 34}}, filled_, "", "g-filled", false);
  skin_option_row(ctx, painter, keep_folders_, tr("Keep the folders"), "g-keep", left, fy + 44, 180);
  skin_option_row(ctx, painter, overwrite_, tr("Replace it"), "g-replace-hover", left + 190, fy + 44, 110);
  paint_check_box(painter, true, true, {left + 318, fy + 56});
  paint_check_box(painter, false, true, {left + 342, fy + 56});
  paint_check_box(painter, false, false, {left + 366, fy + 56});

  // File icons: one per kind and a folder, at 28, 24 and 16 points.
  caption(ctx, painter, tr("FILES"), {left, fy + 88});
  const char* extensions[] = {"txt", "cpp", "pdf", "xlsx", "png", "mp3", "mp4", "zip", "exe", "markdown", ""};
  // Twelve columns over eleven extensions: the last is the folder, and testing `folder` first
  // keeps index 11 from being read past the end of the array.
  for (int i = 0; i < 12; ++i) {
    const float ix = left + 33.0f * static_cast<float>(i);
    const bool folder = i == 11;
    const char* ext = folder ? "" : extensions[i];
    paint_file_icon(ctx, painter, {{ix, fy + 104}, {ix + 28, fy + 132}}, folder, ext);
    paint_file_icon(ctx, painter, {{ix + 2, fy + 138}, {ix + 26, fy + 162}}, folder, ext);
    paint_file_icon(ctx, painter, {{ix + 6, fy + 168}, {ix + 22, fy + 184}}, folder, ext);
  }

  // A scroll rail beside a tall list, and a small caption.
  const Rect list{{left, fy + 196}, {left + 390, fy + 290}};
  painter.fill_rounded_rect(list, 6, toolkit_colour(p.shade));
  scroll_rail(ctx, painter, list, rail_offset_, "g-rail", 400, true);

  // Language buttons: at rest, with the menu open, inactive.
  const float ly = kOxtelGallerySize.y - 46;
  paint_language_button(ctx, painter, {{20, ly}, {190, ly + 30}}, false, false);
  paint_language_button(ctx, painter, {{660, ly}, {814, ly + 30}}, true, false);
  paint_language_button(ctx, painter, {{824, ly}, {978, ly + 30}}, false, true);
  paint_language_button(ctx, painter, {{988, ly}, {1100, ly + 30}}, false, false);

  // The busy card over the right part, the popup bottom left, a toast above both.
  BYTES_TOTAL = 480'000'000;
  // Makes the job exactly a quarter done, close to the 24.75 passed as the shown progress. The
  // counters are set before show_busy_overlay because its arguments carry no byte counts.
  BYTES_DONE = 120'000'000;
  CANCEL_REQUESTED = false;
  const auto now = std::chrono::steady_clock::now();
  shown_progress_ = 24.75f;
  // The start is 30 seconds before `now` on each paint, so the job's age stays the same however
  // long the gallery is open.
  show_busy_overlay(ctx, {JobKind::Extracting, "holiday-photos-2026.qob", now - std::chrono::seconds(30)},
                    shown_progress_, {{660, 250}, {1110, 640}}, now);
  show_language_popup(ctx, {{0, 250}, {244, kOxtelGallerySize.y}}, true);
  show_toast(ctx, tr("{} extracted to {}", "1,204", "/home/ada/Pictures/holiday photos 2026/summer"), true,
             std::chrono::seconds(5), Rect{{0, 0}, {kOxtelGallerySize.x, kOxtelGallerySize.y + 30}}, true);
}

void OxtelGalleryScene::paint_overlay_only(toolkit::ToolkitContext& ctx, toolkit::Painter& painter) {
  const Rect screen{{0, 0}, kOxtelGallerySize};
  paint_screen_background(ctx, painter, screen, 0);
  BYTES_TOTAL = 480'000'000;
  BYTES_DONE = 120'000'000;
  const auto now = std::chrono::steady_clock::now();
  show_busy_overlay(ctx, {JobKind::Extracting, "holiday-photos-2026.qob", now - std::chrono::seconds(30)},
                    shown_progress_, screen, now);
  // Each paint asks for the next one, so the redraws go on for as long as this method does the
  // painting.
  ctx.request_repaint_after(1.0);
}

void OxtelGalleryScene::paint_fading_toast(toolkit::ToolkitContext& ctx, toolkit::Painter& painter) {
  const Rect screen{{0, 0}, kOxtelGallerySize};
  paint_screen_background(ctx, painter, screen, 0);
  // `phase` climbs from 0 towards 0.4 and starts again, so the time left falls from 0.4 seconds
  // towards 0 and jumps back. At an input time of 1.3 the phase is 0.1 and 0.3 seconds are left.
  const double phase = std::fmod(ctx.input_time(), 0.4);
  show_toast(ctx, tr("Cancelled."), false, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(0.4 - phase)),
             screen, true);
}

}  // namespace quobra
