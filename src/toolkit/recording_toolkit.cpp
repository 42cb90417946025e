#include "toolkit/recording_toolkit.h"

#include <algorithm>

namespace quobra::toolkit {

RecordingPainter::RecordingPainter(float ppp, Rect screen) : ppp_(ppp), clips_{screen} {}

PaintCall& RecordingPainter::record(PaintKind kind) {
  PaintCall& call = calls_.emplace_back();
  call.kind = kind;
  call.clip = clips_.back();
  return call;
}

void RecordingPainter::fill_rounded_rect(const Rect& rect, std::uint8_t radius, Rgba8 fill) {
  auto& c = record(PaintKind::FillRoundedRect);
  c.rect = rect;
  c.radius = radius;
  c.colour = fill;
}
void RecordingPainter::stroke_rounded_rect(const Rect& rect, std::uint8_t radius, const Stroke& stroke,
                                           StrokeSide side) {
  auto& c = record(PaintKind::StrokeRoundedRect);
  c.rect = rect;
  c.radius = radius;
  c.stroke = stroke;
  c.side = side;
}
void RecordingPainter::fill_circle(Vec2 centre, float radius, Rgba8 fill) {
  auto& c = record(PaintKind::FillCircle);
  c.points = {centre};
  c.circle_radius = radius;
  c.colour = fill;
}
void RecordingPainter::stroke_circle(Vec2 centre, float radius, const Stroke& stroke) {
  auto& c = record(PaintKind::StrokeCircle);
  c.points = {centre};
  c.circle_radius = radius;
  c.stroke = stroke;
}
void RecordingPainter::line_segment(Vec2 from, Vec2 to, const Stroke& stroke) {
  auto& c = record(PaintKind::Segment);
  c.points = {from, to};
  c.stroke = stroke;
}
void RecordingPainter::polyline(std::span<const Vec2> points, const Stroke& stroke) {
  auto& c = record(PaintKind::Polyline);
  c.points.assign(points.begin(), points.end());
  c.stroke = stroke;
}
void RecordingPainter::closed_path(std::span<const Vec2> points, const Stroke& stroke) {
  auto& c = record(PaintKind::ClosedPath);
  c.points.assign(points.begin(), points.end());
  c.stroke = stroke;
}
void RecordingPainter::fill_polygon(std::span<const Vec2> points, Rgba8 fill) {
  auto& c = record(PaintKind::FillPolygon);
  c.points.assign(points.begin(), points.end());
  c.colour = fill;
}
void RecordingPainter::mesh(const Mesh& mesh) {
  auto& c = record(PaintKind::Mesh);
  c.texture = mesh.texture;
  c.vertices = mesh.vertices;
  c.indices = mesh.indices;
}
void RecordingPainter::image(const TextureHandle& texture, const Rect& rect, const Rect& uv, Rgba8 tint) {
  auto& c = record(PaintKind::Image);
  c.texture = texture;
  c.rect = rect;
  c.uv = uv;
  c.colour = tint;
}
void RecordingPainter::text(const TextLayout& layout, Vec2 top_left, Rgba8 colour) {
  auto& c = record(PaintKind::Text);
  c.rect = rect_from_size(top_left, layout.size);
  c.text = layout.text;
  c.font = layout.font;
  c.colour = colour;
}
void RecordingPainter::push_clip(const Rect& clip) { clips_.push_back(intersect(clips_.back(), clip)); }
void RecordingPainter::pop_clip() {
  if (clips_.size() > 1) clips_.pop_back();
}

RecordingContext::RecordingContext()
    : wake_(std::make_shared<const std::function<void()>>([count = handle_repaints_] { ++*count; })) {}

RecordingContext::~RecordingContext() { close(); }

void RecordingContext::close() {
  if (closed_) return;
  closed_ = true;
  for (auto& hook : close_hooks_) hook();
}

SharedTextLayout RecordingContext::layout_line(std::string_view text, const FontId& font, float letter_spacing) {
  return fonts_.layout_line(text, font, ppp_, letter_spacing);
}
SharedTextLayout RecordingContext::layout_paragraph(std::string_view text, const FontId& font,
                                                    const ParagraphStyle& style) {
  return fonts_.layout_paragraph(text, font, ppp_, style);
}

TextureHandle RecordingContext::upload_rgba_texture(std::string_view name, const RgbaImage& image) {
  if (upload_fails_ || image.width == 0 || image.height == 0 || image.width > max_texture_size_ ||
      image.height > max_texture_size_ || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  uploads_.push_back({std::string(name), image.width, image.height,
                      keep_pixels_ ? image.pixels : std::vector<std::uint8_t>{}});
  std::uint64_t bytes = std::uint64_t{image.width} * image.height * 4;
  ++*live_;
  *live_bytes_ += bytes;
  return std::make_shared<const Texture>(next_id_++, std::string(name), image.width, image.height,
                                         [live = live_, live_bytes = live_bytes_, bytes](std::uint64_t) {
                                           --*live;
                                           *live_bytes -= bytes;
                                         });
}

void RecordingContext::request_repaint_after(double seconds) {
  if (!shortest_delay_ || seconds < *shortest_delay_) shortest_delay_ = seconds;
}

}  // namespace quobra::toolkit
