/*
 * Paints each skin tile that meets the viewport and reports clicks as skin ids in the caller's
 * requests. For each such tile the loop first registers the click area, then paints the miniature,
 * then the outline and badge, and last the remove button, so that later parts lie on top of
 * earlier ones. Two palettes are in play: the miniature uses the tile's own skin, while outline,
 * badge and remove button use the palette now in force. The miniature and the loop each compute
 * the swatch rectangle and the tile's corner radius, so a change to one must be made in both.
 */
#include "window_kit/skin_tile_grid.h"

#include <algorithm>
#include <cmath>

#include "i18n/translate.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "window_kit/label_painting.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_background.h"

namespace quobra {
namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// The comparisons are strict, so rectangles that only share an edge do not meet: a tile ending at
// y = 100 is skipped when the viewport begins at 100.
bool meets(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// The miniature of one skin, in that skin's own colours.
void paint_miniature(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Skin& skin,
                     const Rect& tile) {
  const skin::Palette& p = skin.palette;
  const float rs = p.radius_scale;
  // The radius grows with the skin's scale but stops at 14: a scale of 1 gives 10, a scale of 2
  // gives 14. The outline in show_skin_tile_grid uses the same formula, or its corners would leave
  // those of the background.
  paint_window_background(ctx, painter, skin, tile, std::min(10 * rs, 14.0f));

  // The swatch starts 62 left of the tile's right edge and is 50 wide, which leaves a margin of
  // 12, the same as above it.
  const Rect swatch = toolkit::rect_from_size({tile.max.x - 62, tile.min.y + 12}, {50, 34});
  paint_gradient_rect(painter, swatch, toolkit_colour(p.panel_top), toolkit_colour(p.panel_bottom), 6 * rs);
  painter.stroke_rounded_rect(swatch, truncated_radius_byte(6 * rs), {1, with_alpha(p.border, 200)},
                              toolkit::StrokeSide::Inside);
  painter.fill_rounded_rect({{swatch.min.x + 8, swatch.max.y - 14}, {swatch.max.x - 8, swatch.max.y - 7}},
                            truncated_radius_byte(3.5f * rs), toolkit_colour(p.accent));
  painter.fill_rounded_rect(toolkit::rect_from_size({swatch.min.x + 8, swatch.min.y + 7}, {26, 3}), 1,
                            toolkit_colour(p.fg));
  painter.fill_rounded_rect(toolkit::rect_from_size({swatch.min.x + 8, swatch.min.y + 13}, {18, 3}), 1,
                            toolkit_colour(p.fg_dim));

  // The dots' centres lie 16, 27, 38 and 49 from the left edge; with a radius of 3.6 that leaves
  // gaps of 3.8.
  const skin::Rgba8 dots[] = {p.accent_soft, p.ok, p.danger, p.marked};
  for (int k = 0; k < 4; ++k)
    painter.fill_circle({tile.min.x + 16 + 11.0f * static_cast<float>(k), tile.max.y - 14}, 3.6f,
                        toolkit_colour(dots[k]));

  // The label starts 11 from the left edge, so a name that fills its width of tile minus 86 ends
  // 75 from the right edge, 13 short of the swatch.
  LabelLayout name = layout_fitted_label(ctx, skin.name, {"ui", 12.5f}, tile.width() - 86);
  const Vec2 size = label_size(name);
  // The plate behind the name starts 4 left of and 2 above the text and is 8 wider and 4 higher,
  // so the margin is equal on opposite sides.
  painter.fill_rounded_rect(toolkit::rect_from_size({tile.min.x + 7, tile.min.y + 8}, size + Vec2{8, 4}),
                            truncated_radius_byte(5 * rs), with_alpha(p.bg, 150));
  paint_label_layout(name, painter, toolkit_colour(p.fg), {tile.min.x + 11, tile.min.y + 10});
  release_label_layout(name);
}

// The small round cross of a user skin; true when it was clicked.
bool remove_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Skin& skin, const Rect& tile,
                   const Rect& viewport, const skin::Palette& shown) {
  const Vec2 centre{tile.max.x - 9, tile.min.y + 9};
  // A square of 16 by 16 takes the click, slightly larger than the circle of radius 7.5; with its
  // centre 9 in from the corner it stays 1 inside the tile.
  const Rect area{centre - Vec2{8, 8}, centre + Vec2{8, 8}};
  const std::string id = "skin-x:" + skin.id;
  // Cutting the area to the viewport keeps the scrolled-away part of the button from taking
  // clicks. The id prefix differs from the tile's, so the two click areas of one skin stay apart.
  const toolkit::Response r = ctx.interact(id, toolkit::intersect(area, viewport), toolkit::Sense::Click);
  ctx.tooltip(id, tr("Remove this skin"));
  painter.fill_circle(centre, 7.5f, r.hovered ? toolkit_colour(shown.danger) : Rgba8{0, 0, 0, 140});
  const toolkit::Stroke white{1.3f, toolkit::kOpaqueWhite};
  painter.line_segment(centre - Vec2{3, 3}, centre + Vec2{3, 3}, white);
  painter.line_segment(centre + Vec2{-3, 3}, centre + Vec2{3, -3}, white);
  return r.clicked;
}

}  // namespace

// The negated test sends NaN to 0 along with zero and negative radii. The cap comes before the
// cast because converting a float beyond the byte's range is undefined. 3.9 gives 3 and 300 gives
// 255, whereas corner_radius_byte would round 3.9 to 4.
std::uint8_t truncated_radius_byte(float radius) {
  if (!(radius > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(radius, 255.0f));
}

void show_skin_tile_grid(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const SkinTileGrid& grid,
                         SkinGridRequests& requests) {
  // Without skins or with nothing visible the requests are left as the caller passed them.
  if (!grid.skins || grid.viewport.is_empty()) return;
  const skin::Palette shown = skin::current_palette();
  // A pending choice wins over the skin in use, so only one id is highlighted. The reference
  // points into grid and copies nothing.
  const std::string& highlighted = grid.selected ? *grid.selected : grid.current_id;
  const std::optional<Vec2> pointer = ctx.input().pointer.position;
  // The clip holds until the function returns; tiles half scrolled out are painted whole and cut
  // here.
  toolkit::ClipScope clip(painter, grid.viewport);

  for (std::size_t i = 0; i < grid.skins->size(); ++i) {
    const skin::Skin& skin = *(*grid.skins)[i];
    // The position follows from the index in the full list, so skipping hidden tiles does not
    // shift the others.
    const Rect tile = skin_tile_rect(grid.layout, grid.origin, i);
    if (!meets(tile, grid.viewport)) continue;
    const Rect visible = toolkit::intersect(tile, grid.viewport);
    const toolkit::Response r = ctx.interact("skin:" + skin.id, visible, toolkit::Sense::Click);
    // The remove button takes the pointer from the tile under it; the tile
    // still counts as pointed at, or the button would vanish as it is reached.
    const bool pointed_at = r.hovered || (skin.user && pointer && visible.contains(*pointer));
    if (pointed_at) ctx.set_cursor(toolkit::CursorShape::PointingHand);

    paint_miniature(ctx, painter, skin, tile);

    const std::uint8_t radius = truncated_radius_byte(std::min(10 * skin.palette.radius_scale, 14.0f));
    const Rect swatch = toolkit::rect_from_size({tile.max.x - 62, tile.min.y + 12}, {50, 34});
    if (skin.id == highlighted) {
      painter.stroke_rounded_rect(tile, radius, {2.2f, toolkit_colour(shown.accent)}, toolkit::StrokeSide::Outside);
      // The badge's centre is level with the colour dots and 13 left of the swatch, so its right
      // edge ends 5.5 before the swatch's left one.
      const Vec2 badge{swatch.min.x - 13, tile.max.y - 14};
      painter.fill_circle(badge, 7.5f, toolkit_colour(shown.accent));
      const Vec2 tick[] = {badge + Vec2{-3.2f, 0.2f}, badge + Vec2{-0.9f, 2.5f}, badge + Vec2{3.4f, -2.4f}};
      painter.polyline(tick, {1.5f, toolkit_colour(shown.accent_fg)});
    } else if (pointed_at) {
      painter.stroke_rounded_rect(tile, radius, {1.4f, toolkit_colour(shown.accent_soft)},
                                  toolkit::StrokeSide::Outside);
    }

    // The order of the tests matters: remove_button both paints and registers the button, so it
    // must run only for a user skin under the pointer.
    if (skin.user && pointed_at && remove_button(ctx, painter, skin, tile, grid.viewport, shown)) {
      requests.remove = skin.id;
      continue;  // the tile's own click is not taken in the same frame
    }
    if (r.clicked) {
      play_ui_sound(UiSound::Click);
      requests.pick = skin.id;
    }
  }
}

}  // namespace quobra
