#pragma once
// The recording fake of the toolkit port: a painter that keeps every call and
// a context with a settable scale, a real font set (layout needs no display),
// textures that are only counted, and repaint requests that are only noted.
// Tests script each frame's input (pointer, keys, typed text, drops, hover),
// the clipboard and the window's state; the context records window commands,
// the clipboard, tooltips shown and what each foreground layer painted.
// Its text edits are the window's own (text_edits.h); a key press scripted
// without a place among the typed text comes after all of it. The context
// wipes its copy of a frame's typed text and keys when the next frame begins
// and when it is dropped; the test wipes its own.
// Screen logic is tested against it without a window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/font_set.h"
#include "toolkit/frame_keys.h"
#include "toolkit/painter.h"
#include "toolkit/text_edits.h"
#include "toolkit/toolkit_context.h"
#include "toolkit/tooltip_timer.h"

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
    FrameInput whole;
    whole.pointer = input;
    begin_frame(whole);
  }
  // A new frame with this whole input: tooltips and foreground layers start
  // empty, key routing follows the focus the last frame left.
  void begin_frame(const FrameInput& input);

  const FrameInput& input() const override { return input_; }
  std::vector<KeyPress> key_presses() const override { return keys_.presses(); }
  bool key_pressed(Key key) const override { return keys_.pressed(key); }
  bool consume_key(Key key) override { return keys_.consume(key); }
  std::optional<std::string> focused_id() const override { return focus_.id; }
  void request_focus(std::string_view id) override { focus_ = {std::string(id), true}; }
  void clear_focus() override { focus_ = {}; }
  std::string clipboard_text() override { return clipboard_; }
  void set_clipboard_text(std::string_view text) override { clipboard_ = std::string(text); }
  using ToolkitContext::tooltip;
  void tooltip(std::string_view id, std::string_view text, double delay_seconds) override;
  Painter& begin_foreground(std::string_view id) override;
  void end_foreground() override;
  ScrollView scroll_area(std::string_view id, const Rect& area, float content_height, Painter& painter) override {
    return scrolls_.show(id, area, content_height, painter, areas_, visuals_);
  }
  void scroll_to(std::string_view id, float offset) override { scrolls_.scroll_to(id, offset); }
  TextEditResponse text_edit(std::string_view id, const Rect& rect, std::string& text,
                             const TextEditOptions& options) override;
  TextEditResponse secret_text_edit(std::string_view id, const Rect& rect, SecretBytes& text,
                                    const TextEditOptions& options) override;
  void set_inner_size(Vec2 size) override { record_command(WindowCommandKind::SetInnerSize, size); }
  void set_resizable(bool resizable) override {
    record_command(WindowCommandKind::SetResizable, {}, resizable);
  }
  void set_outer_position(Vec2 position) override {
    record_command(WindowCommandKind::SetOuterPosition, position);
  }
  void minimise() override { record_command(WindowCommandKind::Minimise); }
  void close_window() override { record_command(WindowCommandKind::Close); }
  void set_min_inner_size(Vec2 size) override { record_command(WindowCommandKind::SetMinInnerSize, size); }
  void set_maximised(bool maximised) override {
    record_command(WindowCommandKind::SetMaximised, {}, maximised);
    maximised_ = maximised;
  }
  void toggle_maximised() override {
    record_command(WindowCommandKind::ToggleMaximised);
    maximised_ = !maximised_;
  }
  bool is_maximised() const override { return maximised_; }
  std::uint64_t x11_window_id() const override { return x11_window_id_; }
  std::optional<Rect> outer_rect() const override { return outer_rect_; }
  std::optional<Vec2> monitor_size() const override { return monitor_size_; }
  float zoom_factor() const override { return zoom_; }
  // Applied at the next begin_frame, as the window does.
  void set_zoom_factor(float zoom) override {
    if (!(zoom >= 0.25f && zoom <= 8)) return;
    record_command(WindowCommandKind::SetZoom, {zoom, 0});
    next_zoom_ = zoom;
    request_repaint();
  }
  void start_system_move() override { record_command(WindowCommandKind::StartMove); }
  void start_system_resize(ResizeDirection direction) override {
    record_command(WindowCommandKind::StartResize, {}, false, direction);
  }

  // What the fake saw.
  // What the main screen's text edits painted (foreground layers' edits
  // paint into their layer); emptied by begin_frame.
  const RecordingPainter& edit_painter() const { return edit_painter_; }
  const std::vector<WindowCommand>& window_commands() const { return commands_; }
  void clear_window_commands() { commands_.clear(); }
  // Tooltips shown this frame, as (id, text).
  const std::vector<std::pair<std::string, std::string>>& tooltips() const { return tooltips_; }
  // Foreground layers begun this frame, bottom first, and what each painted.
  const std::vector<std::string>& foreground_order() const { return layer_order_; }
  const RecordingPainter* foreground_painter(std::string_view id) const;
  // The window's state as a window manager would report it.
  void script_maximised(bool maximised) { maximised_ = maximised; }
  void script_x11_window_id(std::uint64_t id) { x11_window_id_ = id; }
  void script_monitor_size(std::optional<Vec2> size) { monitor_size_ = size; }
  void script_outer_rect(std::optional<Rect> rect) { outer_rect_ = rect; }
  // The scroll offset the area keeps, if it is known.
  std::optional<float> scroll_offset(std::string_view id) const { return scrolls_.offset(id); }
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
  void wipe_typed_input();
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

  void record_command(WindowCommandKind kind, Vec2 value = {}, bool flag = false,
                      ResizeDirection direction = ResizeDirection::North) {
    WindowCommand& c = commands_.emplace_back();
    c.kind = kind;
    c.value = value;
    c.flag = flag;
    c.direction = direction;
  }
  Painter& edit_layer_painter();
  FrameInput input_;
  FrameKeys keys_;
  TextEditFocus focus_;
  TextEdits edits_;
  RecordingPainter edit_painter_;
  std::string clipboard_;
  TooltipTimer tooltip_timer_;
  std::vector<std::pair<std::string, std::string>> tooltips_;
  std::map<std::string, std::unique_ptr<RecordingPainter>, std::less<>> layers_;
  std::vector<std::string> layer_order_;
  std::vector<int> layer_stack_;
  ScrollAreas scrolls_;
  std::vector<WindowCommand> commands_;
  bool maximised_ = false;
  std::uint64_t x11_window_id_ = 0;
  std::optional<Vec2> monitor_size_ = Vec2{1920, 1080};
  std::optional<Rect> outer_rect_;
  float zoom_ = 1;
  std::optional<float> next_zoom_;
};

}  // namespace quobra::toolkit
