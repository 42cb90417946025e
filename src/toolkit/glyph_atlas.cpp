/*
 * Looks up each glyph by face, index and size; on a miss it rasterises the glyph and packs its
 * coverage into the last page. Pages are dropped only in frame_started(), so positions handed out
 * during a frame hold until its next call.
 */
#include "toolkit/glyph_atlas.h"

#include <algorithm>
#include <cmath>

namespace quobra::toolkit {

GlyphAtlas::GlyphAtlas(std::uint32_t page_size, std::uint32_t max_pages)
    : page_size_(std::max<std::uint32_t>(page_size, 64)), max_pages_(std::max<std::uint32_t>(max_pages, 1)) {}

void GlyphAtlas::frame_started() {
  if (pages_.size() <= max_pages_) return;
  pages_.clear();
  glyphs_.clear();
  // next_generation_ runs on, so a new page at a reused index differs from the dropped one.
  shelf_x_ = shelf_y_ = shelf_height_ = 0;
}

AtlasGlyph GlyphAtlas::glyph(const FontSet& fonts, std::uint16_t face, std::uint32_t glyph, float pixel_size) {
  // Sizes are keyed in 64ths of a pixel: 13.5 and 13.501 both give 864 and share one entry.
  Key key{face, glyph, static_cast<std::int32_t>(std::lround(std::clamp(pixel_size, 0.0f, kMaxGlyphPixels) * 64))};
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  GlyphBitmap bitmap = fonts.rasterise(face, glyph, pixel_size);
  AtlasGlyph placed{};
  if (bitmap.width > 0 && bitmap.height > 0) {
    if (auto p = place(bitmap)) placed = *p;
  }
  placed.left = bitmap.left;
  placed.top = bitmap.top;
  // Blank and oversized glyphs are kept too, with width 0, which saves rasterising them at each
  // use.
  glyphs_.emplace(key, placed);
  return placed;
}

std::optional<AtlasGlyph> GlyphAtlas::place(const GlyphBitmap& bitmap) {
  // One pixel of clear border keeps linear filtering from pulling in a neighbour.
  const std::uint32_t w = bitmap.width + 1, h = bitmap.height + 1;
  if (w > page_size_ || h > page_size_) return std::nullopt;
  // With 1024-pixel pages, a 20-pixel glyph at shelf_x_ 1010 would need 1031, so it opens a new
  // shelf.
  if (pages_.empty() || shelf_x_ + w > page_size_) {
    shelf_x_ = 0;
    shelf_y_ += shelf_height_;
    shelf_height_ = 0;
  }
  if (pages_.empty() || shelf_y_ + h > page_size_) {
    pages_.push_back({std::vector<std::uint8_t>(std::size_t{page_size_} * page_size_, 0), true, next_generation_++});
    shelf_x_ = shelf_y_ = shelf_height_ = 0;
  }
  AtlasPage& page = pages_.back();
  for (std::uint32_t row = 0; row < bitmap.height; ++row)
    std::copy_n(bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(row * bitmap.width), bitmap.width,
                page.coverage.begin() + static_cast<std::ptrdiff_t>((shelf_y_ + row) * page_size_ + shelf_x_));
  page.dirty = true;
  AtlasGlyph out{static_cast<std::uint32_t>(pages_.size() - 1), shelf_x_, shelf_y_, bitmap.width, bitmap.height, 0, 0};
  shelf_x_ += w;
  shelf_height_ = std::max(shelf_height_, h);
  return out;
}

}  // namespace quobra::toolkit
