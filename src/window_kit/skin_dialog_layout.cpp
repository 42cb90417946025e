/*
 * Computes the panel's place, the grid inside it and a tile's rectangle, in that order, each step
 * taking the result of the one before. No state is held: the caller stores the returned offset and
 * place_beside and passes them in again next frame.
 */
#include "window_kit/skin_dialog_layout.h"

#include <algorithm>
#include <cmath>

namespace quobra {

using toolkit::Rect;
using toolkit::Vec2;

SkinPanelPlacement place_skin_panel(const Rect& a, const Rect& b_given, Vec2 offset, bool place_beside) {
  const Rect b = b_given.is_empty() ? a : b_given;
  const Vec2 size{std::min(a.width() - 32, 560.0f), std::min(a.height() - 72, 600.0f)};
  // The panel's place at offset zero, against A's right edge; offsets are measured from here.
  const Vec2 d{a.max.x - 16 - size.x, a.min.y + 56};
  // With A 500 wide the panel is 468, so B must exceed 992. Clearing the flag makes the move
  // happen once, leaving later drags alone.
  if (place_beside && b.width() > a.width() + size.x + 24) {
    offset = {a.max.x + 8 - d.x, 0};
    place_beside = false;
  }
  auto clamp_axis = [](float value, float b_min, float b_max, float extent, float d_axis) {
    const float low = b_min + 8 - d_axis;
    // std::clamp needs low <= high; in a window too small for the panel, both become low and the
    // panel keeps to the top left.
    const float high = std::max(low, b_max - 8 - extent - d_axis);
    // A NaN offset (never expected) settles at the low end rather than spreading.
    return std::isnan(value) ? low : std::clamp(value, low, high);
  };
  offset = {clamp_axis(offset.x, b.min.x, b.max.x, size.x, d.x), clamp_axis(offset.y, b.min.y, b.max.y, size.y, d.y)};
  return {toolkit::rect_from_size(d + offset, size), offset, place_beside};
}

SkinGridLayout skin_grid_layout(const Rect& panel, std::size_t skins, float status_height) {
  SkinGridLayout layout;
  const float bottom = std::max(panel.min.y + 40, panel.max.y - 56 - std::max(status_height, 0.0f));
  layout.grid = {{panel.min.x + 10, panel.min.y + 40}, {panel.max.x - 10, bottom}};
  const float w = layout.grid.width();
  layout.columns = w > 520 ? 3 : 2;
  const auto columns = static_cast<float>(layout.columns);
  // A 448-point grid with two columns gives (448 - 14 - 8) / 2 = 213.
  layout.tile_width = std::max(0.0f, std::floor((w - kSkinGridBarRoom - kSkinTileGap * (columns - 1)) / columns));
  // Division rounded up: 89 skins in two columns take 45 rows.
  layout.rows = (skins + static_cast<std::size_t>(layout.columns) - 1) / static_cast<std::size_t>(layout.columns);
  layout.content = {w - kSkinGridBarRoom, static_cast<float>(layout.rows) * (kSkinTileHeight + kSkinTileGap)};
  return layout;
}

Rect skin_tile_rect(const SkinGridLayout& layout, Vec2 origin, std::size_t index) {
  const auto columns = static_cast<std::size_t>(layout.columns);
  const auto column = static_cast<float>(index % columns), row = static_cast<float>(index / columns);
  const Vec2 top_left{origin.x + column * (layout.tile_width + kSkinTileGap),
                      origin.y + row * (kSkinTileHeight + kSkinTileGap)};
  return toolkit::rect_from_size(top_left, {layout.tile_width, kSkinTileHeight});
}

}  // namespace quobra
