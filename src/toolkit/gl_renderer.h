#pragma once
// The renderer floor: one GL 3.3 core shader program, the textures, and the
// drawing of a frame's triangle lists. Vertex colours arrive straight (as the
// widget library writes them, anti-aliased fringes at alpha 0 included) and
// the vertex shader premultiplies them, so they interpolate and blend in
// premultiplied form with every texture, which is premultiplied too.
//
// Created and used only on the window thread with its GL context current;
// destroy it before the context. Texture handles may outlive it: their
// release then does nothing, as the context takes the textures with it.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/glyph_atlas.h"
#include "toolkit/texture.h"

struct ImDrawData;

namespace quobra::toolkit {

class GlRenderer {
 public:
  static std::expected<std::unique_ptr<GlRenderer>, std::string> create();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  TextureHandle upload(std::string_view name, const RgbaImage& image);
  std::uint32_t max_texture_size() const { return max_texture_size_; }
  // Video memory held by textures, glyph pages and the font picture.
  std::uint64_t texture_bytes() const { return texture_bytes_; }
  // Frees the textures whose last handle went since the last call.
  void collect_released();

  // The widget library's own font picture as coverage; returns its texture id.
  std::uint64_t upload_coverage_font(const unsigned char* alpha, int width, int height);

  // Glyph pages: a texture per page, rewritten when the page changed.
  std::uint64_t glyph_page_texture(const GlyphAtlas& atlas, std::uint32_t page);
  void sync_glyph_pages(GlyphAtlas& atlas);

  void render(const ImDrawData& data, int framebuffer_width, int framebuffer_height, float clear_rgba[4]);
  // The framebuffer as straight RGBA rows from the top, for checks and shots.
  std::vector<std::uint8_t> read_pixels(int x, int y, int width, int height) const;

 private:
  GlRenderer() = default;
  struct Garbage {
    std::mutex lock;
    std::vector<std::uint64_t> ids;
  };
  unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0;
  int projection_location_ = -1, sampler_location_ = -1;
  std::uint32_t max_texture_size_ = 0;
  std::uint64_t font_texture_ = 0;
  std::uint64_t font_texture_bytes_ = 0;
  std::uint64_t texture_bytes_ = 0;
  std::unordered_map<std::uint64_t, std::uint64_t> upload_bytes_;
  struct PageTexture {
    std::uint64_t id = 0;
    std::uint64_t generation = 0;
  };
  std::vector<PageTexture> pages_;
  std::shared_ptr<Garbage> garbage_ = std::make_shared<Garbage>();
};

}  // namespace quobra::toolkit
