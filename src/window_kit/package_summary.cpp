/*
 * Stacks the cover tile and the centred text lines with one running y, which every step moves on
 * whether or not there is a painter. Measuring and painting therefore go through the same branches
 * and label layouts, so a height worked out beforehand matches what is painted later with the same
 * facts, cover and width.
 */
#include "window_kit/package_summary.h"

#include <string>

#include "i18n/translate.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/unicode_trim.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

// One fitted line centred on centre_x with its top at top; its height.
float summary_line(toolkit::ToolkitContext& ctx, toolkit::Painter* painter, std::string_view text,
                   const toolkit::FontId& font, toolkit::Rgba8 colour, float centre_x, float top, float width) {
  LabelLayout layout = layout_fitted_label(ctx, text, font, width);
  const toolkit::Vec2 size = label_size(layout);
  // The layout is made without a painter too, because its size is the line's height; only this
  // step is left out when measuring.
  if (painter) paint_label_layout(layout, *painter, colour, {centre_x - size.x / 2, top});
  release_label_layout(layout);
  return size.y;
}

}  // namespace

float package_summary(toolkit::ToolkitContext& ctx, toolkit::Painter* painter, float centre_x, float top,
                      float width, const toolkit::TextureHandle& cover, const PackageSummaryFacts& facts,
                      bool cover_coming) {
  const skin::Palette p = skin::current_palette();
  float y = top;
  if (cover || cover_coming) {
    if (painter) {
      const toolkit::Rect tile{{centre_x - kPackageCoverSide / 2, y}, {centre_x + kPackageCoverSide / 2, y + kPackageCoverSide}};
      paint_cover_tile(ctx, *painter, tile, cover, {});
    }
    // Stands outside the painter check, so measuring counts the same 108 + 8 = 116 points as
    // painting.
    y += kPackageCoverSide + kPackageCoverGap;
  }
  y += summary_line(ctx, painter, content_label(facts.name), {"display", 22}, toolkit_colour(p.fg), centre_x, y, width);
  const std::string_view author = trim_unicode_space(facts.author);
  if (!author.empty())
    y += summary_line(ctx, painter, interface_line(tr("by {}", content_label(author))), {"ui-light", 13}, toolkit_colour(p.fg_dim), centre_x, y,
                      width);
  // The optional is tested for presence, so a known count of 0 still reads as files.
  const std::string count =
      facts.file_count ? tr("{} files", *facts.file_count) : tr("{} items", facts.record_count);
  y += summary_line(ctx, painter, count, {"ui", 13}, toolkit_colour(p.ok_text), centre_x, y, width);
  return y - top;
}

}  // namespace quobra
