/*
 * Paints the busy card and the toast from scratch each frame and reports what the user asked for.
 * The card reads the process-wide byte counters, moves a percentage kept by the caller towards
 * them, and raises the process-wide cancel flag itself; the toast changes no shared state and
 * leaves removal and opening the folder to its caller. Both return before opening a foreground
 * layer when there is nothing to show, and otherwise must close the layer they opened.
 */
#include "oxtel/kit/busy_overlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "i18n/translate.h"
#include "oxtel/kit/busy_progress.h"
#include "oxtel/kit/fading_painter.h"
#include "oxtel/kit/widget_metrics.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/progress_state.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/progress_ring.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// One line no wider than the maximum: whole when it fits (or the maximum is
// below 16), else cut with an ellipsis as every label is, in any script.
LabelLayout layout_with_ellipsis(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                                 float max_width) {
  // Cutting comes before layout, so the size measured later is that of the text really painted.
  return layout_label(ctx, cut_label_text(ctx, text, font, max_width), font);
}

void paint_label_centred(toolkit::Painter& painter, const LabelLayout& label, Rgba8 colour, Vec2 centre) {
  const Vec2 size = label_size(label);
  paint_label_layout(label, painter, colour, {centre.x - size.x / 2, centre.y - size.y / 2});
}

// The percentage: the number in "display-light" 44 and "%" in "display" 16,
// 3 points apart, centred as a pair on the ring.
void paint_percentage(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float shown, Vec2 centre, Rgba8 ink) {
  // Rounded to the nearest whole number: 98.6 reads as 99.
  const auto number = ctx.layout_line(std::to_string(static_cast<int>(std::lround(shown))), {"display-light", 44});
  const auto percent = ctx.layout_line("%", {"display", 16});
  // If either part cannot be laid out, neither is painted, so a number does not appear without its
  // sign.
  if (!number || !percent) return;
  // With a number 50 wide and a sign 12 wide the pair takes 65, starts 32.5 left of the centre,
  // and the sign begins 53 after that.
  const float width = number->size.x + 3 + percent->size.x;
  const float left = centre.x - width / 2;
  painter.text(*number, {left, centre.y - number->size.y / 2}, ink);
  // The sign sits on the number's baseline side, as a unit label does.
  painter.text(*percent, {left + number->size.x + 3, centre.y + number->size.y / 2 - percent->size.y - 6}, ink);
}

}  // namespace

// The size is fixed and not clamped, so on a screen smaller than the card the edges go past it.
Rect busy_card_rect(const Rect& screen) {
  const Vec2 c = screen.centre();
  return {c - kBusyCardSize * 0.5f, c + kBusyCardSize * 0.5f};
}

bool show_busy_overlay(toolkit::ToolkitContext& ctx, const BusyJobView& job, float& shown_progress,
                       const Rect& screen, std::chrono::steady_clock::time_point now) {
  // Leaves before shown_progress is touched or a layer is opened, so a read that ends quickly
  // leaves no trace on the screen.
  if (busy_overlay_waits(job.kind, job.started, now)) return false;
  // Relaxed loads are enough because the counts are just displayed and no other data is read on
  // the strength of them. The two may come from slightly different moments.
  const std::uint64_t total = BYTES_TOTAL.load(std::memory_order_relaxed);
  const std::uint64_t done = BYTES_DONE.load(std::memory_order_relaxed);
  // The caller keeps shown_progress from frame to frame; the length of the frame goes in so the
  // easing can follow real time.
  shown_progress = ease_shown_progress(shown_progress, busy_target_percentage(done, total), ctx.input().time_step);
  const double elapsed = busy_elapsed_seconds(job.started, now);

  toolkit::Painter& painter = ctx.begin_foreground("busy-overlay");
  const skin::Palette p = skin::current_palette();
  // The whole screen takes the pointer, so nothing under the card reacts.
  ctx.interact("busy-blocker", screen, toolkit::Sense::ClickAndDrag);
  // Painted before the card, so it dims the browser and not the card itself. An alpha of 190 out
  // of 255 still lets the browser show through.
  painter.fill_rounded_rect(screen, rounded_corner(22 * p.radius_scale), with_alpha(p.shade_deep, 190));

  const Rect card = busy_card_rect(screen);
  const float cx = card.centre().x, top = card.min.y;
  paint_modal_panel(painter, card);
  // For a card whose top is at 219 the ring's centre is at 319, and with radius 56 it spans 263 to
  // 375. The labels below are placed from the same top edge.
  const Vec2 ring{cx, top + kBusyRingCentre};
  painter.stroke_circle(ring, kBusyRingRadius, {7, toolkit_colour(p.track)});
  // Progress is kept from 0 to 100 but the ring takes a fraction, hence the division.
  paint_progress_ring(painter, ring, kBusyRingRadius, shown_progress / 100, toolkit_colour(p.accent));
  paint_percentage(ctx, painter, shown_progress, ring, toolkit_colour(p.fg));
  paint_glow_label(ctx, painter, busy_title(job.kind), {"ui", 12}, toolkit_colour(p.accent_text), cx, top + 186, 3,
                   with_alpha(p.accent, 5));
  // The text may hold arbitrary bytes, so it is made displayable before it is measured; the width
  // limit then applies to what is drawn.
  const std::string text = content_label(terminal_safe_text(job.text));
  paint_label_centred(painter, layout_with_ellipsis(ctx, text, {"ui-light", 14}, card.width() - 40),
                      toolkit_colour(p.fg), {cx, top + 208});
  paint_label_centred(painter,
                      layout_with_ellipsis(ctx, busy_detail_line(done, total, elapsed), {"ui-light", 12},
                                           card.width() - 40),
                      toolkit_colour(p.fg_dim), {cx, top + 228});

  bool cancelled = false;
  // Once the flag is set, the button is no longer drawn and Escape is left to others, while the
  // card stays up until the caller stops showing it.
  if (!CANCEL_REQUESTED.load(std::memory_order_relaxed)) {
    // 150 by 38 points, centred 44 above the card's bottom edge: a bottom at 549 gives 486 to 524.
    const Rect button{{cx - 75, card.max.y - 44 - 19}, {cx + 75, card.max.y - 44 + 19}};
    const bool clicked = skin_pill_button(ctx, painter, button, tr("Cancel"), false, "busy-cancel");
    // The button is called first so that it is drawn in any case; after a click the Escape key is
    // not consumed.
    if (clicked || ctx.consume_escape()) {
      play_ui_sound(UiSound::Cancel);
      // This just asks for the stop. The job itself is not ended here.
      CANCEL_REQUESTED.store(true, std::memory_order_relaxed);
      cancelled = true;
    }
  }
  ctx.end_foreground();
  return cancelled;
}

Rect toast_panel_rect(const Rect& screen, float content_width, bool archive_open) {
  constexpr float kPadding = 18, kHeight = 44;
  // Content 100 wide gives a panel of 136; centred on 512 it runs from 444 to 580.
  const float width = content_width + 2 * kPadding;
  const float bottom = screen.max.y - toast_bottom_margin(archive_open);
  const float cx = screen.centre().x;
  return {{cx - width / 2, bottom - kHeight}, {cx + width / 2, bottom}};
}

ToastFrame show_toast(toolkit::ToolkitContext& ctx, std::string_view text, bool has_folder,
                      std::chrono::steady_clock::duration remaining, const std::optional<Rect>& screen,
                      bool archive_open) {
  const double seconds = std::chrono::duration<double>(remaining).count();
  // Written as a negation so that zero, a negative time and a NaN all count as expired. No further
  // frame is requested on this path.
  if (!(seconds > 0) || !screen) return {.remove = true};
  const float opacity = toast_opacity(seconds);
  const skin::Palette p = skin::current_palette();

  const std::string shown = terminal_safe_text(text);
  // Holds back 320 points of the screen's width for the button, the padding and the margins: a
  // screen 1022 wide leaves 702 for the text.
  const LabelLayout label = layout_with_ellipsis(ctx, shown, {"ui-light", 13}, screen->width() - 320);
  const Vec2 text_size = label_size(label);
  const std::string show = tr("Show");
  // Measured before the panel is placed, because the panel's width depends on it. Text of 200 and
  // a button of 50 make 200 + 12 + 50 = 262 of content.
  const float button_width = has_folder ? label_size(layout_label(ctx, show, {"ui", 13})).x + 24 : 0;
  constexpr float kGap = 12;
  const float content = text_size.x + (has_folder ? kGap + button_width : 0);
  const Rect panel = toast_panel_rect(*screen, content, archive_open);

  toolkit::Painter& layer = ctx.begin_foreground("toast");
  // The glow goes straight to the layer, so its alpha is scaled by hand: at half opacity 100
  // becomes 50. What follows is painted through the FadingPainter, which applies the opacity
  // itself.
  paint_glow_disc(layer, with_alpha(p.accent, static_cast<std::uint8_t>(std::lround(100 * opacity))), panel.centre(),
                  0.6f * panel.width(), p.glow_strength);
  FadingPainter painter(layer, opacity);
  const std::uint8_t radius = rounded_corner(14 * p.radius_scale);
  paint_gradient_rect(painter, panel, with_alpha(p.dialog_top, 245), with_alpha(p.dialog_bottom, 245),
                      14 * p.radius_scale);
  painter.stroke_rounded_rect(panel, radius, {1, with_alpha(p.accent_soft, 90)}, toolkit::StrokeSide::Inside);
  // The 18 must match kPadding in toast_panel_rect, or the content sits off centre in its panel.
  const float left = panel.min.x + 18, cy = panel.centre().y;
  paint_label_layout(label, painter, toolkit_colour(p.fg), {left, cy - text_size.y / 2});

  ToastFrame frame;
  if (has_folder) {
    const float x = left + text_size.x + kGap;
    const Rect button{{x, cy - 14}, {x + button_width, cy + 14}};
    // One click asks for both: the folder to be opened and the toast to go.
    if (skin_pill_button(ctx, painter, button, show, false, "toast-show")) frame = {.remove = true, .show_folder = true};
  }
  ctx.end_foreground();
  ctx.request_repaint_after(toast_next_frame_delay(seconds));
  return frame;
}

}  // namespace quobra
