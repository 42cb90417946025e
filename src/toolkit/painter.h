#pragma once
// The painter port: everything a screen draws goes through it, in points, with
// premultiplied colours. The window's painter draws with the GL renderer; the
// recording painter keeps a list of the calls for tests. Shapes are drawn in
// call order; each clip narrows the one before it until it is popped.
//
// A painter belongs to one frame on the window thread.

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/rgba8.h"
#include "toolkit/text_layout.h"
#include "toolkit/texture.h"

namespace quobra::toolkit {

struct Stroke {
  float width = 1;
  Rgba8 colour;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Which side of a rectangle's edge a stroke lies on: wholly inside it (the
// stroke's outer edge is the rectangle's), or wholly outside.
enum class StrokeSide : std::uint8_t { Inside, Outside };

struct MeshVertex {
  Vec2 pos;
  Vec2 uv;
  Rgba8 colour;
};

// Triangles over vertices; a null texture paints plain vertex colours, a
// texture is multiplied by them.
struct Mesh {
  TextureHandle texture;
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
};

class Painter {
 public:
  virtual ~Painter() = default;

  virtual float pixels_per_point() const = 0;

  // Corner radius in whole points, 0 to 255, as skinned corners are stored.
  virtual void fill_rounded_rect(const Rect& rect, std::uint8_t radius, Rgba8 fill) = 0;
  virtual void stroke_rounded_rect(const Rect& rect, std::uint8_t radius, const Stroke& stroke, StrokeSide side) = 0;
  virtual void fill_circle(Vec2 centre, float radius, Rgba8 fill) = 0;
  virtual void stroke_circle(Vec2 centre, float radius, const Stroke& stroke) = 0;
  virtual void line_segment(Vec2 from, Vec2 to, const Stroke& stroke) = 0;
  virtual void polyline(std::span<const Vec2> points, const Stroke& stroke) = 0;
  virtual void closed_path(std::span<const Vec2> points, const Stroke& stroke) = 0;
  // Any simple polygon, convex or not, in either winding.
  virtual void fill_polygon(std::span<const Vec2> points, Rgba8 fill) = 0;
  virtual void mesh(const Mesh& mesh) = 0;
  virtual void image(const TextureHandle& texture, const Rect& rect, const Rect& uv, Rgba8 tint) = 0;
  // Text in one colour, whatever colour it was laid out for.
  virtual void text(const TextLayout& layout, Vec2 top_left, Rgba8 colour) = 0;

  virtual void push_clip(const Rect& clip) = 0;
  virtual void pop_clip() = 0;
  virtual Rect clip() const = 0;
};

// Narrows the painter's clip for the life of the scope.
class ClipScope {
 public:
  ClipScope(Painter& painter, const Rect& clip) : painter_(painter) { painter_.push_clip(clip); }
  ~ClipScope() { painter_.pop_clip(); }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  Painter& painter_;
};

}  // namespace quobra::toolkit
