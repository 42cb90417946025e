/*
 * Runs screens without a window: drawing calls become PaintCall records stamped with the clip in
 * force, and texture uploads are checked, logged and counted. begin_frame opens a frame by wiping
 * the last one's typed input, passing the new input to the areas, scrolls, edits and keys, and
 * dropping the foreground layers. Widgets then draw and register. A foreground layer's rank, given
 * at its first use in the frame, ties together its painter, its interaction layer and the painter
 * its text edits use.
 */
#include "toolkit/recording_toolkit.h"

#include <algorithm>
#include <utility>

#include "util/secret_string.h"

namespace quobra::toolkit {

RecordingPainter::RecordingPainter(float ppp, Rect screen) : ppp_(ppp), clips_{screen} {}

// Stamps the kind and clip; the caller fills in what its kind needs, and the other fields keep
// their defaults.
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
  // Copied, because the span's points may be gone once the call returns.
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
// Stored already intersected, so an inner clip can't widen an outer one: 50 to 150 inside 0 to 100
// leaves 50 to 100.
void RecordingPainter::push_clip(const Rect& clip) { clips_.push_back(intersect(clips_.back(), clip)); }
void RecordingPainter::pop_clip() {
  // The screen's clip stays at the bottom, so record() has a clip to read even after one pop too
  // many.
  if (clips_.size() > 1) clips_.pop_back();
}

// Waking draws nothing here; the callback only raises the count that handle_repaints_ points to.
RecordingContext::RecordingContext()
    : wake_(std::make_shared<const std::function<void()>>([count = handle_repaints_] { ++*count; })) {}

RecordingContext::~RecordingContext() {
  close();
  wipe_typed_input();
}

// The whole capacity is overwritten, not just the current size, since a longer earlier text can
// leave characters past the end.
void RecordingContext::wipe_typed_input() {
  // As the window does: the frame's typed text and keys may have been a
  // password on its way into a secret edit.
  wipe_memory(input_.typed_text.data(), input_.typed_text.capacity());
  input_.typed_text.clear();
  wipe_memory(input_.keys.data(), input_.keys.capacity() * sizeof(KeyPress));
  input_.keys.clear();
}

void RecordingContext::close() {
  if (closed_) return;
  // Set before the hooks run, so a hook that calls close() again returns at once and no hook runs
  // twice.
  closed_ = true;
  for (auto& hook : close_hooks_) hook();
}

// A face still being unpacked is waited for, so that what a test records
// never depends on the worker's speed.
SharedTextLayout RecordingContext::layout_line(std::string_view text, const FontId& font, float letter_spacing) {
  fonts_.wait_for_faces();
  return fonts_.layout_line(text, font, ppp_, letter_spacing);
}
SharedTextLayout RecordingContext::layout_paragraph(std::string_view text, const FontId& font,
                                                    const ParagraphStyle& style) {
  fonts_.wait_for_faces();
  return fonts_.layout_paragraph(text, font, ppp_, style);
}

TextureHandle RecordingContext::upload_rgba_texture(std::string_view name, const RgbaImage& image) {
  // An empty image, a side over the limit or a pixel buffer of the wrong length gives null and
  // logs nothing: 2 by 3 needs exactly 24 bytes.
  if (upload_fails_ || image.width == 0 || image.height == 0 || image.width > max_texture_size_ ||
      image.height > max_texture_size_ || image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  uploads_.push_back({std::string(name), image.width, image.height,
                      keep_pixels_ ? image.pixels : std::vector<std::uint8_t>{}});
  // Widened before multiplying, so a large image's byte count doesn't overflow 32 bits.
  std::uint64_t bytes = std::uint64_t{image.width} * image.height * 4;
  ++*live_;
  *live_bytes_ += bytes;
  // The callback takes back exactly what was just added; it captures the counters and the byte
  // count, not this context.
  return std::make_shared<const Texture>(next_id_++, std::string(name), image.width, image.height,
                                         [live = live_, live_bytes = live_bytes_, bytes](std::uint64_t) {
                                           --*live;
                                           *live_bytes -= bytes;
                                         });
}


void RecordingContext::begin_frame(const FrameInput& input) {
  ++frame_;
  // The exchange empties next_zoom_, so a requested zoom is applied once, at the start of a frame.
  if (next_zoom_) zoom_ = *std::exchange(next_zoom_, std::nullopt);
  cursor_ = CursorShape::Default;
  // Must come before the assignment below, which could free the old buffers with their text still
  // in them.
  wipe_typed_input();
  input_ = input;
  // Clears the keyboard activation and works out the hovered id, so it must run before both are
  // used further down.
  areas_.frame_started(input.pointer);
  scrolls_.frame_started(input.pointer);
  edits_.frame_started();
  edit_painter_.clear();
  // Focus alone is not enough: the focused id must also have been drawn as an edit last frame,
  // otherwise it is treated as a plain widget.
  const bool edit_focused = focus_.id && edits_.drawn_last_frame(*focus_.id);
  keys_.frame_started(input.keys, edit_focused, edit_focused && edits_.is_multiline(*focus_.id));
  // A focused edit keeps Enter and Space for itself; on another focused area either key becomes a
  // click.
  if (focus_.id && !edit_focused && (keys_.pressed(Key::Enter) || keys_.pressed(Key::Space)))
    areas_.set_keyboard_activation(focus_.id);
  tooltip_timer_.frame_started(areas_.hovered_id(), input.pointer.primary_down, time_);
  tooltips_.clear();
  layers_.clear();
  layer_order_.clear();
  layer_stack_.clear();
}

void RecordingContext::tooltip(std::string_view id, std::string_view text, double delay_seconds) {
  // No value means nothing to show or wait for. Zero or less records the text now; with 0.3 left,
  // a repaint is requested in 0.3 seconds.
  auto left = tooltip_timer_.remaining(id, time_, delay_seconds);
  if (!left) return;
  if (*left <= 0)
    tooltips_.emplace_back(std::string(id), std::string(text));
  else
    request_repaint_after(*left);
}

Painter& RecordingContext::begin_foreground(std::string_view id) {
  auto it = layers_.find(id);
  // Opening the same id again in a frame returns the same painter, so its calls add to the earlier
  // ones.
  if (it == layers_.end()) {
    it = layers_.emplace(std::string(id), std::make_unique<RecordingPainter>(ppp_)).first;
    layer_order_.emplace_back(id);
  }
  // Ranks start at 1, as 0 is the main screen: the first id opened gets 1, the second 2, and
  // reopening the first gives 1 again.
  auto rank = std::find(layer_order_.begin(), layer_order_.end(), id) - layer_order_.begin() + 1;
  layer_stack_.push_back(static_cast<int>(rank));
  areas_.set_layer(static_cast<int>(rank));
  return *it->second;
}

void RecordingContext::end_foreground() {
  // Layers nest: closing rank 2 inside rank 1 goes back to 1, and closing the last goes back to 0.
  // An extra call stays at 0.
  if (!layer_stack_.empty()) layer_stack_.pop_back();
  areas_.set_layer(layer_stack_.empty() ? 0 : layer_stack_.back());
}

const RecordingPainter* RecordingContext::foreground_painter(std::string_view id) const {
  auto it = layers_.find(id);
  return it == layers_.end() ? nullptr : it->second.get();
}

Painter& RecordingContext::edit_layer_painter() {
  if (layer_stack_.empty()) return edit_painter_;
  // Rank 1 is entry 0 of layer_order_. The lookup can't miss, since begin_foreground fills both
  // containers before it pushes a rank.
  return *layers_.find(layer_order_[static_cast<std::size_t>(layer_stack_.back() - 1)])->second;
}

TextEditResponse RecordingContext::text_edit(std::string_view id, const Rect& rect, std::string& text,
                                             const TextEditOptions& options) {
  // The wrapper hides whether the text is plain or secret, so both kinds of edit go through the
  // same show().
  PlainEditableText editable(text);
  return edits_.show(*this, edit_layer_painter(), focus_, id, rect, editable, options);
}

TextEditResponse RecordingContext::secret_text_edit(std::string_view id, const Rect& rect, SecretBytes& text,
                                                    const TextEditOptions& options) {
  SecretEditableText editable(text);
  return edits_.show(*this, edit_layer_painter(), focus_, id, rect, editable, options);
}

void RecordingContext::request_repaint_after(double seconds) {
  // The soonest request wins: 0.5, 0.2 and 0.3 leave 0.2.
  if (!shortest_delay_ || seconds < *shortest_delay_) shortest_delay_ = seconds;
}

}  // namespace quobra::toolkit
