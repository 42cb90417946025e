/*
 * Maps a palette onto the toolkit's visuals and installs them when the skin has changed.
 * skin_visuals is a plain function of its palette. apply_skin_style is the part with memory, one
 * number per thread, so calling it often costs little more than a comparison.
 */
#include "window_kit/toolkit_style.h"

#include <algorithm>

#include "skin/skin_registry.h"
#include "util/saturating_cast.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

toolkit::Visuals skin_visuals(const skin::Palette& p) {
  toolkit::Visuals v = p.dark ? toolkit::stock_dark_visuals() : toolkit::stock_light_visuals();
  v.dark_mode = p.dark;
  v.override_text_colour = toolkit_colour(p.fg);
  v.noninteractive_fg_stroke = {1, toolkit_colour(p.fg)};
  v.text_cursor = {1.5f, toolkit_colour(p.accent_soft)};
  v.selection_fill = toolkit_colour_at_alpha(p.accent, 140);
  v.selection_stroke = {1, toolkit_colour(p.fg)};
  v.extreme_bg = toolkit_colour(p.shade);
  v.window_fill = toolkit_colour(p.dialog_top);
  v.panel_fill = toolkit_colour(p.panel_top);
  v.window_stroke = {1, toolkit_colour_at_alpha(p.accent_soft, 90)};
  // Clamped before narrowing to a byte: scale 0.5 gives 4, while scale 100 gives 800 and stops at
  // 255 instead of wrapping.
  v.window_corner_radius =
      static_cast<std::uint8_t>(std::clamp(saturating_round<int>(8.0f * p.radius_scale), 0, 255));
  return v;
}

void apply_skin_style(toolkit::ToolkitContext& context) {
  // Starts at 0 and the counter at 1, so a thread's first call always applies.
  thread_local std::uint64_t last_seen = 0;
  const std::uint64_t generation = skin::skin_generation();
  const std::uint64_t before = last_seen;
  last_seen = generation;
  if (generation == before) return;
  context.set_visuals(skin_visuals(skin::current_palette()));
}

}  // namespace quobra
