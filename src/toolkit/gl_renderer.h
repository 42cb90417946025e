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
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/glyph_atlas.h"
#include "toolkit/back_buffer.h"
#include "toolkit/texture.h"

struct ImDrawData;

namespace quobra::toolkit {

// A digest of everything a frame draws (vertices, indices, commands and
// their textures): equal digests mean, but for a texture rewritten in place,
// the same picture.
std::uint64_t picture_digest(const ImDrawData& data);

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

  // Draws the frame into the kept picture of the window, again only where it
  // differs from the last frame drawn (every pixel when a texture changed,
  // the size or the clear colour did, or invalidate() was called), and
  // copies the picture to the window's back buffer: only what was drawn
  // again when that buffer holds the last frame or only the changed part
  // will be shown, else all of it. Returns the part of the back buffer
  // written, or nothing when nothing differed: nothing was drawn or copied,
  // and the window needs no new picture.
  std::optional<PixelArea> render(const ImDrawData& data, int framebuffer_width, int framebuffer_height,
                                  float clear_rgba[4], BackBuffer back_buffer = BackBuffer::Stale);
  // The next frame is drawn whole (the window's contents were lost).
  void invalidate() { kept_.valid = false; }
  // The kept picture as straight RGBA rows from the top, for checks and shots.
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

  // The last frame drawn, to find what the next one changes.
  struct KeptCommand {
    float clip[4];
    std::uint64_t texture;
    unsigned count, index_offset, vertex_offset;
    bool operator==(const KeptCommand&) const = default;
  };
  struct KeptList {
    std::vector<unsigned char> vertices;  // ImDrawVert bytes
    std::vector<unsigned char> indices;   // ImDrawIdx bytes
    std::vector<KeptCommand> commands;
  };
  struct KeptFrame {
    bool valid = false;
    int width = 0, height = 0;
    float view[4] = {};
    float scale[2] = {};
    float clear[4] = {};
    std::vector<KeptList> lists;
  };
  void keep_picture_buffer(int width, int height);
  void keep_underlay_buffer(int width, int height);
  // Draws the commands first <= i < end (counted through all lists) into the
  // bound framebuffer, inside `area` only, after clearing it when `clear`
  // is given.
  void draw_commands(const ImDrawData& data, PixelArea area, const float* clear, std::size_t first, std::size_t end,
                     int framebuffer_height);
  KeptFrame kept_;
  unsigned kept_framebuffer_ = 0, kept_texture_ = 0;
  int kept_width_ = 0, kept_height_ = 0;
  // The picture of the first underlay_commands_ commands of the last frame
  // (none when 0), of the kept size.
  unsigned underlay_framebuffer_ = 0, underlay_texture_ = 0;
  int underlay_width_ = 0, underlay_height_ = 0;
  std::size_t underlay_commands_ = 0;
  bool textures_changed_ = true;

  std::shared_ptr<Garbage> garbage_ = std::make_shared<Garbage>();
};

}  // namespace quobra::toolkit
