/*
 * Draws a running compression around a centre point and lets the user cancel it. Each frame loads
 * the shared counters, moves the stored percentage toward their ratio, then paints the ring and,
 * below it, the phase, the item's name, the counter line and the button. The calculations are
 * plain functions; the percentage shown is what this code carries from frame to frame, in
 * ArchiverApp. Cancelling just raises a flag, and the view stays until the job has stopped.
 */
#include "archiver/progress_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "archiver/archiver_app.h"
#include "i18n/translate.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/progress_state.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/progress_ring.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Stroke;
using toolkit::Vec2;

// 50 of 200 gives 24.75. A done count beyond the total is capped and gives 99, and a total of 0
// with nothing done gives 0.
float progress_target_percent(std::uint64_t done, std::uint64_t total) {
  double t = static_cast<double>(std::max<std::uint64_t>(total, 1));
  double d = static_cast<double>(std::min<std::uint64_t>(done, std::max<std::uint64_t>(total, 1)));
  return static_cast<float>(std::min(99.0, d / t * 99.0));
}

// The exponential makes the motion independent of the frame rate: two steps of 0.05 s end where
// one of 0.1 s does. In 0.1 s about 75% of the distance is covered, so 0 moves to about 74.6 for a
// target of 99. The lower limit keeps it moving even when dt is 0.
float eased_percent(float shown, float target, double dt) {
  double step = std::clamp(dt, 0.001, 1.0);
  return shown + static_cast<float>(1 - std::exp(-14 * step)) * (target - shown);
}

std::string progress_counter_line(std::uint64_t done, std::uint64_t total, std::uint64_t written,
                                  double elapsed_seconds) {
  std::string ratio = "…", left = "…", size = "…";
  // done is a divisor below, so it must not be 0; without written bytes, ratio and size would read
  // as zero.
  if (done != 0 && written != 0) {
    double t = static_cast<double>(std::max<std::uint64_t>(total, 1));
    double d = std::min(static_cast<double>(done), t);
    double w = static_cast<double>(written);
    // With 50 MB of 200 MB done, 20 MB written and 10 s elapsed, the ratio is 40%, the time left
    // 10 × 150 / 50 = 30 s and the projected final size 200 × 20 / 50 = 80 MB.
    ratio = fmt::format("{:.0f}%", w * 100 / d);
    double e = std::max(0.0, elapsed_seconds);
    left = format_duration(done < total ? e * (t - d) / d : 0.0);
    double projected = t * w / d;
    // Converting a double of 2^64 or more to uint64 is undefined, so the projection saturates
    // slightly below that.
    std::uint64_t bytes = projected >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                              : static_cast<std::uint64_t>(projected);
    size = format_size_short(bytes);
  }
  return fmt::format("{} {}   ·   {} {}   ·   {} {}", tr("Ratio"), display_value(ratio), tr("Time"),
                     display_value(left), tr("Size"), display_value(size));
}

// Any value other than 1 and 3, including 0, reads as compressing.
std::string progress_phase_word(std::uint8_t phase) {
  if (phase == 1) return tr("ANALYSING");
  if (phase == 3) return tr("FINISHING");
  return tr("COMPRESSING");
}

void paint_ring_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float cx, float cy, float fraction,
                      Rgba8 ring, unsigned figure) {
  const skin::Palette palette = skin::current_palette();
  painter.stroke_circle({cx, cy}, kRingRadius, Stroke{9, toolkit_colour(palette.track)});
  paint_progress_ring(painter, {cx, cy}, kRingRadius, fraction, ring);
  const Rgba8 fg = toolkit_colour(palette.fg);
  PlainLabel number = layout_plain_text(ctx, std::to_string(figure), toolkit::FontId{"display-light", 84}, fg);
  PlainLabel percent = layout_plain_text(ctx, "%", toolkit::FontId{"display", 26}, fg);
  Vec2 n = number.layout ? number.layout->size : Vec2{};
  Vec2 p = percent.layout ? percent.layout->size : Vec2{};
  // Figure and percent sign are centred as one pair with 4 points between them: widths of 90 and
  // 20 start at cx − 57. A missing layout counts as size 0 and is not painted.
  Vec2 number_at{cx - (n.x + 4 + p.x) / 2, cy - n.y / 2 - 2};
  if (number.layout && !number.layout->empty()) painter.text(*number.layout, number_at, fg);
  // Puts the lower edge of the percent sign at 80% of the figure's height.
  if (percent.layout && !percent.layout->empty())
    painter.text(*percent.layout, {number_at.x + n.x + 4, number_at.y + 0.8f * n.y - p.y}, fg);
}

void draw_progress_view(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float cx, float cy,
                        double time_step, bool escape_pressed) {
  const skin::Palette palette = skin::current_palette();
  // Loaded once so that ring and counter line use the same numbers within a frame. The three loads
  // are separate and may not belong to the same instant, which is why the helpers cap done at
  // total.
  const std::uint64_t total = BYTES_TOTAL.load(), done = BYTES_DONE.load(), written = BYTES_WRITTEN.load();
  app.shown_percent = eased_percent(app.shown_percent, progress_target_percent(done, total), time_step);
  // The limits keep the conversion to unsigned within its range, as a negative or too large float
  // would make it undefined.
  float rounded = std::round(app.shown_percent);
  unsigned figure = rounded <= 0 ? 0u : rounded >= 4.29e9f ? std::numeric_limits<unsigned>::max()
                                                          : static_cast<unsigned>(rounded);
  paint_ring_block(ctx, painter, cx, cy, app.shown_percent / 100, toolkit_colour(palette.accent), figure);

  const float y0 = cy + 126;
  paint_glow_label(ctx, painter, progress_phase_word(PROGRESS_PHASE.load()), toolkit::FontId{"ui", 12},
                   toolkit_colour(palette.accent_text), cx, y0, 3, with_alpha(palette.accent, 5));
  // A single item's name reads in its own direction, whatever the
  // interface's, cut as wide as the counters below it may be.
  const toolkit::FontId name_font{"ui-light", 14};
  paint_text_centered(ctx, painter, cut_label_text(ctx, content_label(app.job.label), name_font, 460), name_font,
                      toolkit_colour(palette.fg), cx, y0 + 21);
  auto elapsed = std::chrono::steady_clock::now() - app.job.started;
  double seconds = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double>(elapsed).count();
  paint_fitted_text_owned(ctx, painter, true, progress_counter_line(done, total, written, seconds),
                          toolkit::FontId{"ui-light", 12}, cx, y0 + 39, 460, toolkit_colour(palette.fg_dim));

  Rect button{{cx - 70, y0 + 52}, {cx + 70, y0 + 84}};
  // Once the flag is set, Escape is no longer looked at either, so the sound plays once. In the
  // other branch the button call stands before escape_pressed because it also paints: the other
  // way round, an Escape press would skip it for that frame.
  if (CANCEL_REQUESTED.load()) {
    // Asked once: the button stays inert until the job has stopped.
    auto radius = static_cast<std::uint8_t>(std::clamp(std::round(palette.radius_scale * 12), 0.0f, 255.0f));
    painter.stroke_rounded_rect(button, radius, Stroke{1, with_alpha(palette.fg_dim, 80)}, toolkit::StrokeSide::Inside);
    paint_fitted_text(ctx, painter, true, tr("Cancel"), toolkit::FontId{"ui", 14}, cx, button.centre().y, 122,
                      toolkit_colour(palette.fg_dim));
  } else if (skin_pill_button(ctx, painter, button, tr("Cancel"), false, "cancel") || escape_pressed) {
    play_ui_sound(UiSound::Cancel);
    CANCEL_REQUESTED.store(true);
    // The button's inert look belongs to the very next frame, not the timer's.
    ctx.request_repaint();
  }
  // The time left depends on the clock, so the line needs repainting even when no counter has
  // moved.
  ctx.request_repaint_after(1.0);
}

}  // namespace quobra
