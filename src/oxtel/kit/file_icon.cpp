/*
 * Draws the icon from plain shapes placed on a grid of 24 units across the box, reading the
 * current palette on every call. Shapes are painted back to front, so the order of calls decides
 * what covers what: folder tab, body, highlight, or page, outline, fold, band, letters. The
 * default skin uses fixed folder and page colours, while other skins take them from their palette.
 */
#include "oxtel/kit/file_icon.h"

#include <algorithm>
#include <cmath>

#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/kit/widget_metrics.h"
#include "oxtel/model/file_kind.h"
#include "skin/skin_registry.h"
#include "util/utf8_check.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// Scales brightness only and makes the result opaque whatever alpha came in; 200 at 0.8 gives 160.
// The clamp keeps factors above 1 within a byte.
Rgba8 scaled_opaque(Rgba8 c, float k) {
  auto f = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * k), 0L, 255L)); };
  return {f(c.r), f(c.g), f(c.b), 255};
}

void paint_folder(toolkit::Painter& painter, const Rect& r, float u, const skin::Palette& p) {
  const Rgba8 dir = toolkit_colour(p.icon_dir);
  const Rgba8 tab = p.is_default ? toolkit::opaque_rgb(0xD99526) : scaled_opaque(dir, 0.8f);
  const Rgba8 body = p.is_default ? toolkit::opaque_rgb(0xF6BE4F) : dir;
  // The tab reaches down to 7.5 units while the body starts at 6, so the body, drawn next, hides
  // the tab's rounded lower corners.
  painter.fill_rounded_rect({{r.min.x + u, r.min.y + 3.5f * u}, {r.min.x + 11 * u, r.min.y + 7.5f * u}},
                            rounded_corner(2 * u * p.radius_scale), tab);
  painter.fill_rounded_rect({{r.min.x + u, r.min.y + 6 * u}, {r.max.x - u, r.max.y - 3 * u}},
                            rounded_corner(2.5f * u * p.radius_scale), body);
  const float y = r.min.y + 8.5f * u;
  painter.line_segment({r.min.x + u + 1, y}, {r.max.x - u - 1, y},
                       {1, colour_at_alpha(toolkit::kOpaqueWhite, p.dark ? 70 : 110)});
}

}  // namespace

void paint_file_icon(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& r, bool is_folder,
                     std::string_view extension) {
  const skin::Palette p = skin::current_palette();
  // Only the width sets the unit, so a box 48 wide gives 2 points per unit; a box that is not
  // square would stretch the shapes unevenly.
  const float u = r.width() / 24;
  if (is_folder) {
    paint_folder(painter, r, u, p);
    return;
  }
  const Rgba8 kind = file_kind_colour(classify_extension(extension), p);
  const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
  // On the 24-unit grid the corners are (3.5, 1), (15.5, 1), (20.5, 6), (20.5, 23) and (3.5, 23);
  // the slanted edge cuts off the top right corner.
  const Vec2 page[] = {{x0 + 3.5f * u, y0 + u}, {x1 - 8.5f * u, y0 + u}, {x1 - 3.5f * u, y0 + 6 * u},
                       {x1 - 3.5f * u, y1 - u}, {x0 + 3.5f * u, y1 - u}};
  painter.fill_polygon(page, p.is_default ? toolkit::opaque_rgb(0x1A2C52) : toolkit_colour(p.panel_top));
  painter.closed_path(page, {1, colour_at_alpha(kind, 200)});
  // Shares the page's slanted edge and lies inside the page, so it reads as the corner folded
  // over.
  const Vec2 fold[] = {{x1 - 8.5f * u, y0 + u}, {x1 - 3.5f * u, y0 + 6 * u}, {x1 - 8.5f * u, y0 + 6 * u}};
  painter.fill_polygon(fold, colour_at_alpha(kind, 160));
  const Rect band{{x0 + 3.5f * u, y1 - 8.5f * u}, {x1 - 3.5f * u, y1 - 2.5f * u}};
  painter.fill_rounded_rect(band, rounded_corner(p.radius_scale), colour_at_alpha(kind, 255));

  // The band stays, without letters; a box exactly 20 wide still gets them.
  if (extension.empty() || r.width() < 20) return;
  const std::string letters = extension_band_letters(extension);
  // Counts characters, not bytes, since a letter outside ASCII takes several bytes in UTF-8 and
  // would distort the font size.
  const std::size_t count = count_scalar_values(letters);
  LabelLayout text = layout_label(ctx, letters, {"ui", extension_band_font_size(u, count)});
  const Vec2 size = label_size(text);
  const Vec2 c = band.centre();
  paint_label_layout(text, painter, band_text_colour(kind, p), {c.x - size.x / 2, c.y + 0.3f - size.y / 2});
}

}  // namespace quobra
