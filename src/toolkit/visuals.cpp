/*
 * Builds the dark and light presets as plain values that a caller can copy and change. Each
 * function assigns every field except override_text_colour, which stays empty so that no text
 * colour is forced.
 */
#include "toolkit/visuals.h"

namespace quobra::toolkit {

// The widget library's own dark and light themes, in our terms.
Visuals stock_dark_visuals() {
  Visuals v;
  v.dark_mode = true;
  v.noninteractive_fg_stroke = {1, {140, 140, 140, 255}};
  v.text_cursor = {2, {192, 222, 255, 255}};
  v.selection_fill = {0, 92, 128, 255};
  v.selection_stroke = {1, {192, 222, 255, 255}};
  v.extreme_bg = {10, 10, 10, 255};
  v.window_fill = {27, 27, 27, 255};
  v.panel_fill = {27, 27, 27, 255};
  v.window_stroke = {1, {60, 60, 60, 255}};
  v.window_corner_radius = 6;
  return v;
}

Visuals stock_light_visuals() {
  Visuals v;
  // Needed because a default Visuals is dark.
  v.dark_mode = false;
  v.noninteractive_fg_stroke = {1, {80, 80, 80, 255}};
  v.text_cursor = {2, {0, 83, 125, 255}};
  v.selection_fill = {144, 209, 255, 255};
  // Same colour as the text cursor, as in the dark preset.
  v.selection_stroke = {1, {0, 83, 125, 255}};
  v.extreme_bg = {255, 255, 255, 255};
  v.window_fill = {248, 248, 248, 255};
  v.panel_fill = {248, 248, 248, 255};
  v.window_stroke = {1, {190, 190, 190, 255}};
  v.window_corner_radius = 6;
  return v;
}

}  // namespace quobra::toolkit
