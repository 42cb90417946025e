#pragma once
// A painter that passes everything to another one at a fraction of its
// opacity, so that a whole group of shapes (a toast with its button) can fade
// out together. Belongs to the frame of the painter it wraps.

#include "toolkit/painter.h"

namespace quobra {

class FadingPainter final : public toolkit::Painter {
 public:
  // `opacity` is held to 0 … 1; `inner` must outlive this painter.
  FadingPainter(toolkit::Painter& inner, float opacity);

  float pixels_per_point() const override { return inner_.pixels_per_point(); }
  void fill_rounded_rect(const toolkit::Rect& rect, std::uint8_t radius, toolkit::Rgba8 fill) override;
  void stroke_rounded_rect(const toolkit::Rect& rect, std::uint8_t radius, const toolkit::Stroke& stroke,
                           toolkit::StrokeSide side) override;
  void fill_circle(toolkit::Vec2 centre, float radius, toolkit::Rgba8 fill) override;
  void stroke_circle(toolkit::Vec2 centre, float radius, const toolkit::Stroke& stroke) override;
  void line_segment(toolkit::Vec2 from, toolkit::Vec2 to, const toolkit::Stroke& stroke) override;
  void polyline(std::span<const toolkit::Vec2> points, const toolkit::Stroke& stroke) override;
  void closed_path(std::span<const toolkit::Vec2> points, const toolkit::Stroke& stroke) override;
  void fill_polygon(std::span<const toolkit::Vec2> points, toolkit::Rgba8 fill) override;
  void mesh(const toolkit::Mesh& mesh) override;
  void image(const toolkit::TextureHandle& texture, const toolkit::Rect& rect, const toolkit::Rect& uv,
             toolkit::Rgba8 tint) override;
  void text(const toolkit::TextLayout& layout, toolkit::Vec2 top_left, toolkit::Rgba8 colour) override;
  void push_clip(const toolkit::Rect& clip) override { inner_.push_clip(clip); }
  void pop_clip() override { inner_.pop_clip(); }
  toolkit::Rect clip() const override { return inner_.clip(); }

  // A premultiplied colour at that fraction of its opacity.
  static toolkit::Rgba8 faded(toolkit::Rgba8 colour, float opacity);

 private:
  toolkit::Rgba8 fade(toolkit::Rgba8 c) const { return faded(c, opacity_); }
  toolkit::Stroke fade(const toolkit::Stroke& s) const { return {s.width, fade(s.colour)}; }
  toolkit::Painter& inner_;
  float opacity_;
};

}  // namespace quobra
