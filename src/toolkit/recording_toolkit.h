#pragma once
// The recording fake of the toolkit port: a painter that keeps every call and
// a context with a settable scale, a real font set (layout needs no display),
// textures that are only counted, and repaint requests that are only noted.
// Screen logic is tested against it without a window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/font_set.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra::toolkit {

enum class PaintKind : std::uint8_t {
  FillRoundedRect, StrokeRoundedRect, FillCircle, StrokeCircle, Segment, Polyline, ClosedPath,
  FillPolygon, Mesh, Image, Text,
};

struct PaintCall {
  PaintKind kind{};
  Rect rect;          // rectangles, images, text (its box)
  Rect clip;          // the clip in force
  std::uint8_t radius = 0;
  float circle_radius = 0;
  Rgba8 colour;       // fill, tint or text colour
  Stroke stroke;
  StrokeSide side = StrokeSide::Inside;
  std::vector<Vec2> points;
  TextureHandle texture;
  Rect uv;
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::string text;
  FontId font;
};

class RecordingPainter final : public Painter {
 public:
  explicit RecordingPainter(float pixels_per_point = 1, Rect screen = {{0, 0}, {10000, 10000}});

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

  const std::vector<PaintCall>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

 private:
  PaintCall& record(PaintKind kind);
  float ppp_;
  std::vector<Rect> clips_;
  std::vector<PaintCall> calls_;
};

struct RecordedUpload {
  std::string name;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

class RecordingContext final : public ToolkitContext {
 public:
  RecordingContext();
  ~RecordingContext() override;

  float pixels_per_point() const override { return ppp_; }
  double input_time() const override { return time_; }
  std::uint64_t frame_number() const override { return frame_; }
  SharedTextLayout layout_line(std::string_view text, const FontId& font, float letter_spacing) override;
  SharedTextLayout layout_paragraph(std::string_view text, const FontId& font, const ParagraphStyle& style) override;
  bool has_font_family(std::string_view family) const override { return fonts_.has_family(family); }
  TextureHandle upload_rgba_texture(std::string_view name, const RgbaImage& image) override;
  std::uint32_t max_texture_size() const override { return max_texture_size_; }
  void request_repaint() override { ++immediate_repaints_; }
  void request_repaint_after(double seconds) override;
  RepaintHandle repaint_handle() override { return RepaintHandle(wake_); }
  void on_close(std::function<void()> hook) override { close_hooks_.push_back(std::move(hook)); }
  Response interact(std::string_view id, const Rect& rect, Sense sense) override {
    return areas_.interact(id, rect, sense);
  }
  void set_cursor(CursorShape shape) override { cursor_ = shape; }
  // A new frame with this pointer input (the cursor goes back to the default).
  void begin_frame(const PointerInput& input) {
    ++frame_;
    cursor_ = CursorShape::Default;
    areas_.frame_started(input);
  }
  CursorShape cursor() const { return cursor_; }
  const Visuals& visuals() const override { return visuals_; }
  void set_visuals(const Visuals& visuals) override {
    visuals_ = visuals;
    ++visuals_set_;
  }
  int visuals_set() const { return visuals_set_; }

  // Test controls.
  void set_pixels_per_point(float ppp) { ppp_ = ppp; }
  void set_input_time(double t) { time_ = t; }
  void next_frame() { ++frame_; }
  void set_max_texture_size(std::uint32_t size) { max_texture_size_ = size; }
  void set_upload_fails(bool fails) { upload_fails_ = fails; }
  // Large sweeps keep only names and sizes of their uploads.
  void set_keep_upload_pixels(bool keep) { keep_pixels_ = keep; }
  FontSet& font_set() override { return fonts_; }
  const std::vector<RecordedUpload>& uploads() const { return uploads_; }
  // Textures uploaded and not yet freed, and their bytes.
  std::size_t live_textures() const { return *live_; }
  std::uint64_t live_texture_bytes() const { return *live_bytes_; }
  int immediate_repaints() const { return immediate_repaints_; }
  int handle_repaints() const { return *handle_repaints_; }
  std::optional<double> shortest_delay() const { return shortest_delay_; }
  void close();  // runs the close hooks once, as the window does before its context goes

 private:
  float ppp_ = 1;
  double time_ = 0;
  std::uint64_t frame_ = 0;
  std::uint32_t max_texture_size_ = 16384;
  bool upload_fails_ = false;
  bool keep_pixels_ = true;
  FontSet fonts_;
  std::vector<RecordedUpload> uploads_;
  std::uint64_t next_id_ = 1;
  std::shared_ptr<std::size_t> live_ = std::make_shared<std::size_t>(0);
  std::shared_ptr<std::uint64_t> live_bytes_ = std::make_shared<std::uint64_t>(0);
  int immediate_repaints_ = 0;
  std::shared_ptr<int> handle_repaints_ = std::make_shared<int>(0);
  std::shared_ptr<const std::function<void()>> wake_;
  std::optional<double> shortest_delay_;
  std::vector<std::function<void()>> close_hooks_;
  bool closed_ = false;
  Visuals visuals_ = stock_dark_visuals();
  int visuals_set_ = 0;
  InteractionAreas areas_;
  CursorShape cursor_ = CursorShape::Default;
};

}  // namespace quobra::toolkit
