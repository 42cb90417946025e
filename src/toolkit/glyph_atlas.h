#pragma once
// Rasterised glyphs packed into pages of coverage, kept across frames. Pages
// are filled shelf by shelf; when a page is full a new one starts, so a glyph
// placed earlier in a frame never moves. Between frames, once more than
// max_pages exist, every page is dropped and the glyphs still shown are
// rasterised again: text textures stay bounded however many sizes and
// scripts a window shows.
//
// Not thread-safe: it belongs to the window thread with its FontSet.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "toolkit/font_set.h"

namespace quobra::toolkit {

struct AtlasGlyph {
  std::uint32_t page = 0;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;  // pixels in the page; width 0: nothing to draw
  int left = 0, top = 0;
};

struct AtlasPage {
  std::vector<std::uint8_t> coverage;  // page_size² bytes
  bool dirty = true;                   // changed since the renderer last uploaded it
  std::uint64_t generation = 0;        // tells a new page from a dropped one at the same index
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(std::uint32_t page_size = 1024, std::uint32_t max_pages = 6);

  // The glyph at a pixel size, rasterised on first use.
  AtlasGlyph glyph(const FontSet& fonts, std::uint16_t face, std::uint32_t glyph, float pixel_size);
  // Between frames: drops every page when there are too many.
  void frame_started();

  std::uint32_t page_size() const { return page_size_; }
  std::vector<AtlasPage>& pages() { return pages_; }
  const std::vector<AtlasPage>& pages() const { return pages_; }

 private:
  struct Key {
    std::uint16_t face;
    std::uint32_t glyph;
    std::int32_t size_64ths;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return (std::size_t{k.glyph} * 0x9E3779B97F4A7C15ull) ^ (std::size_t{k.face} << 48) ^
             static_cast<std::size_t>(k.size_64ths);
    }
  };
  std::optional<AtlasGlyph> place(const GlyphBitmap& bitmap);

  std::uint32_t page_size_, max_pages_;
  std::uint64_t next_generation_ = 1;
  std::vector<AtlasPage> pages_;
  std::uint32_t shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
  std::unordered_map<Key, AtlasGlyph, KeyHash> glyphs_;
};

}  // namespace quobra::toolkit
