#pragma once
// The painter of a real window: shapes go into the widget library's draw
// list for the frame, text goes through our own glyph atlas. Colours are
// premultiplied on the way in and handed on straight, because the renderer's
// shader premultiplies every vertex colour again.
//
// Lives for one frame on the window thread; the draw list, fonts, atlas and
// renderer must outlive it.

#include <vector>

#include "toolkit/font_set.h"
#include "toolkit/gl_renderer.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/painter.h"

struct ImDrawList;

namespace quobra::toolkit {

class WindowPainter final : public Painter {
 public:
  WindowPainter(ImDrawList& list, float pixels_per_point, const FontSet& fonts, GlyphAtlas& atlas,
                GlRenderer& renderer, Rect screen);

  float pixels_per_point() const override { return ppp_; }
  void fill_rounded_rect(const Rect& rect, std::uint8_t radius, Rgba8 fill) override;
  void stroke_rounded_rect(const Rect& rect, std::uint8_t radius, const Stroke& stroke, StrokeSide side) override;
  void fill_circle(Vec2 centre, float radius, Rgba8 fill) override;
  void stroke_circle(Vec2 centre, float radius, const Stroke& stroke) override;
  void line_segment(Vec2 from, Vec2 to, const Stroke& stroke) override;
  void polyline(std::span<const Vec2> points, const Stroke& stroke) override;
  void closed_path(std::span<const Vec2> points, const Stroke& stroke) override;
  void fill_polygon(std::span<const Vec2> points, Rgba8 fill) override;
  void mesh(const Mesh& mesh) override;
  void image(const TextureHandle& texture, const Rect& rect, const Rect& uv, Rgba8 tint) override;
  void text(const TextLayout& layout, Vec2 top_left, Rgba8 colour) override;
  void push_clip(const Rect& clip) override;
  void pop_clip() override;
  Rect clip() const override { return clips_.back(); }

  // Textures drawn this frame stay alive until the frame is rendered.
  std::vector<TextureHandle> take_frame_textures() { return std::move(frame_textures_); }

 private:
  ImDrawList& list_;
  float ppp_;
  const FontSet& fonts_;
  GlyphAtlas& atlas_;
  GlRenderer& renderer_;
  std::vector<Rect> clips_;
  std::vector<TextureHandle> frame_textures_;
};

}  // namespace quobra::toolkit
