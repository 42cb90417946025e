/*
 * Turns paint calls into ImGui draw list entries. Rounded rects, circles, lines and images go to
 * the library's own primitives; a polygon is triangulated and handed to mesh(), which writes
 * vertices and indices into the list itself. Coordinates pass through in points, while text() goes
 * to window pixels and back to snap its glyphs. The clip stack in clips_ moves in step with the
 * list's own. The list holds only texture ids, so the handles that callers pass in gather in
 * frame_textures_ until they are taken.
 */
#include "toolkit/window_painter.h"

#include <imgui.h>

#include <cmath>

#include "toolkit/polygon_triangulation.h"

namespace quobra::toolkit {
namespace {

ImU32 straight(Rgba8 c) {
  auto s = unpremultiply(c);
  return IM_COL32(s[0], s[1], s[2], s[3]);
}
ImVec2 im(Vec2 v) { return {v.x, v.y}; }
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
// Finiteness is tested apart from emptiness: an infinite rect can still have its min below its
// max, and comparisons with NaN are false.
bool drawable(const Rect& r) { return finite(r.min) && finite(r.max) && !r.is_empty(); }

// Straight colours for a premultiplied mesh. A vertex at alpha 0 has no colour
// of its own; it takes that of the visible vertex before it, so that an edge
// fading to nothing keeps its hue. The shader premultiplies per vertex, before
// interpolation, so a fade to alpha 0 is the premultiplied fade whatever rgb
// the clear vertex holds.
std::vector<ImU32> mesh_colours(const std::vector<MeshVertex>& vertices) {
  std::vector<ImU32> out(vertices.size());
  // Seeded with the first visible colour, so clear vertices at the start of the list have a hue to
  // take too. With no visible vertex it stays 0, transparent black.
  ImU32 last_visible = 0;
  for (const auto& v : vertices)
    if (v.colour.a) {
      last_visible = straight(v.colour);
      break;
    }
  // The mask clears the top byte, which holds alpha in ImGui's default packing, and keeps rgb.
  // Vertices that are clear, opaque red, clear come out as red with alpha 0, 255, 0.
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (vertices[i].colour.a)
      out[i] = last_visible = straight(vertices[i].colour);
    else
      out[i] = last_visible & 0x00FFFFFFu;
  }
  return out;
}

}  // namespace

WindowPainter::WindowPainter(ImDrawList& list, float ppp, const FontSet& fonts, GlyphAtlas& atlas,
                             GlRenderer& renderer, Rect screen)
    : list_(list), ppp_(ppp), fonts_(fonts), atlas_(atlas), renderer_(renderer), clips_{screen} {
  // The screen rect is the bottom entry of both stacks, so clips_.back() is valid from here on.
  list_.PushClipRect(im(screen.min), im(screen.max), false);
}

void WindowPainter::fill_rounded_rect(const Rect& rect, std::uint8_t radius, Rgba8 fill) {
  if (!drawable(rect) || fill.a == 0) return;
  list_.AddRectFilled(im(rect.min), im(rect.max), straight(fill), static_cast<float>(radius));
}

void WindowPainter::stroke_rounded_rect(const Rect& rect, std::uint8_t radius, const Stroke& stroke,
                                        StrokeSide side) {
  // Written as !(width > 0) rather than width <= 0 so that a NaN width is refused as well.
  if (!drawable(rect) || stroke.colour.a == 0 || !(stroke.width > 0)) return;
  // The library strokes centred on the path, so the path moves half a width
  // inwards or outwards and the corner radius with it.
  float half = stroke.width / 2;
  // For a rect from 0 to 10 with radius 8 and width 2, Inside gives a path from 1 to 9 with radius
  // 7, Outside one from -1 to 11 with radius 9.
  float shift = side == StrokeSide::Inside ? half : -half;
  Rect path{{rect.min.x + shift, rect.min.y + shift}, {rect.max.x - shift, rect.max.y - shift}};
  // An inside stroke at least as wide as the rect leaves no path to follow: its two sides meet, so
  // the whole rect is filled with the stroke colour.
  if (path.is_empty()) {
    fill_rounded_rect(rect, radius, stroke.colour);
    return;
  }
  float r = std::max(0.0f, static_cast<float>(radius) - shift);
  list_.AddRect(im(path.min), im(path.max), straight(stroke.colour), r, 0, stroke.width);
}

void WindowPainter::fill_circle(Vec2 centre, float radius, Rgba8 fill) {
  if (!finite(centre) || !(radius > 0) || !std::isfinite(radius) || fill.a == 0) return;
  // A segment count of 0 lets ImGui choose one from the radius.
  list_.AddCircleFilled(im(centre), radius, straight(fill), 0);
}

void WindowPainter::stroke_circle(Vec2 centre, float radius, const Stroke& stroke) {
  if (!finite(centre) || !(radius > 0) || !std::isfinite(radius) || stroke.colour.a == 0 || !(stroke.width > 0)) return;
  list_.AddCircle(im(centre), radius, straight(stroke.colour), 0, stroke.width);
}

void WindowPainter::line_segment(Vec2 from, Vec2 to, const Stroke& stroke) {
  if (!finite(from) || !finite(to) || stroke.colour.a == 0 || !(stroke.width > 0)) return;
  list_.AddLine(im(from), im(to), straight(stroke.colour), stroke.width);
}

void WindowPainter::polyline(std::span<const Vec2> points, const Stroke& stroke) {
  if (points.size() < 2 || stroke.colour.a == 0 || !(stroke.width > 0)) return;
  std::vector<ImVec2> pts;
  // A non-finite point is left out and its neighbours are joined directly. If fewer than two
  // remain, AddPolyline draws nothing.
  for (auto p : points) if (finite(p)) pts.push_back(im(p));
  list_.AddPolyline(pts.data(), static_cast<int>(pts.size()), straight(stroke.colour), ImDrawFlags_None, stroke.width);
}

void WindowPainter::closed_path(std::span<const Vec2> points, const Stroke& stroke) {
  if (points.size() < 2 || stroke.colour.a == 0 || !(stroke.width > 0)) return;
  std::vector<ImVec2> pts;
  for (auto p : points) if (finite(p)) pts.push_back(im(p));
  list_.AddPolyline(pts.data(), static_cast<int>(pts.size()), straight(stroke.colour), ImDrawFlags_Closed, stroke.width);
}

void WindowPainter::fill_polygon(std::span<const Vec2> points, Rgba8 fill) {
  if (fill.a == 0) return;
  auto indices = triangulate_polygon(points);
  if (indices.empty()) return;
  Mesh m;
  m.vertices.reserve(points.size());
  // The indices refer to positions in points, so the vertices are copied in the same order with
  // none skipped. The uv is a filler: without a texture mesh() does not read it.
  for (auto p : points) m.vertices.push_back({p, {0, 0}, fill});
  m.indices = std::move(indices);
  mesh(m);
}

void WindowPainter::mesh(const Mesh& m) {
  if (m.vertices.empty() || m.indices.size() < 3) return;
  // One index out of range rejects the whole mesh, before anything is written to the list.
  for (auto i : m.indices)
    if (i >= m.vertices.size()) return;
  // Untextured triangles sample the white texel of the font texture, which leaves the vertex
  // colour as it is.
  ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  bool textured = m.texture != nullptr;
  if (textured) {
    frame_textures_.push_back(m.texture);
    list_.PushTextureID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(m.texture->id())));
  }
  auto colours = mesh_colours(m.vertices);
  // Index lists are 16-bit: large meshes go in pieces of whole triangles,
  // each with its own copy of the vertices it uses.
  const std::size_t tri_count = m.indices.size() / 3;
  std::size_t tri = 0;
  while (tri < tri_count) {
    // A piece holds at most 21845 triangles, or 65535 vertices, as vertices are not shared. 50000
    // triangles go as 21845, 21845 and 6310.
    std::size_t tris = std::min<std::size_t>(tri_count - tri, 65535 / 3);
    // The loop below must write exactly the number of vertices and indices reserved here.
    // PrimReserve may also reset _VtxCurrentIdx, so the index is read from the list after it.
    list_.PrimReserve(static_cast<int>(tris * 3), static_cast<int>(tris * 3));
    for (std::size_t k = 0; k < tris * 3; ++k) {
      const MeshVertex& v = m.vertices[m.indices[tri * 3 + k]];
      ImVec2 uv = textured ? ImVec2(v.uv.x, v.uv.y) : white;
      list_._VtxWritePtr[0] = {im(v.pos), uv, colours[m.indices[tri * 3 + k]]};
      list_._VtxWritePtr++;
      list_._IdxWritePtr[0] = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
      list_._IdxWritePtr++;
      list_._VtxCurrentIdx++;
    }
    tri += tris;
  }
  if (textured) list_.PopTextureID();
}

void WindowPainter::image(const TextureHandle& texture, const Rect& rect, const Rect& uv, Rgba8 tint) {
  if (!texture || !drawable(rect) || tint.a == 0) return;
  frame_textures_.push_back(texture);
  list_.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture->id())), im(rect.min),
                 im(rect.max), im(uv.min), im(uv.max), straight(tint));
}

void WindowPainter::text(const TextLayout& layout, Vec2 top_left, Rgba8 colour) {
  if (layout.empty() || colour.a == 0 || !finite(top_left) || !(layout.pixels_per_point > 0)) return;
  const float lp = layout.pixels_per_point;
  // Glyphs sit on whole pixels of the window, so they stay as crisp as
  // FreeType drew them.
  const float origin_x = std::round(top_left.x * ppp_), origin_y = std::round(top_left.y * ppp_);
  // Divides the atlas pixel positions below into 0 to 1 texture coordinates.
  const float page = static_cast<float>(atlas_.page_size());
  ImU32 col = straight(colour);
  for (const PlacedGlyph& g : layout.glyphs) {
    AtlasGlyph a = atlas_.glyph(fonts_, g.face, g.glyph, layout.pixel_size);
    if (a.width == 0) continue;
    // Glyph positions are in the layout's pixels, so ppp_ / lp rescales them to the window's. With
    // both at 1.5, a top_left.x of 10.4 rounds from 15.6 to 16; a glyph at 7 with left 1 lands on
    // pixel 24, which is 16 points.
    float x = origin_x + std::round(g.x * ppp_ / lp) + static_cast<float>(a.left);
    float y = origin_y + std::round(g.y * ppp_ / lp) - static_cast<float>(a.top);
    ImVec2 p0(x / ppp_, y / ppp_);
    ImVec2 p1((x + static_cast<float>(a.width)) / ppp_, (y + static_cast<float>(a.height)) / ppp_);
    ImVec2 uv0(static_cast<float>(a.x) / page, static_cast<float>(a.y) / page);
    ImVec2 uv1(static_cast<float>(a.x + a.width) / page, static_cast<float>(a.y + a.height) / page);
    auto id = renderer_.glyph_page_texture(atlas_, a.page);
    list_.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)), p0, p1, uv0, uv1, col);
  }
}

void WindowPainter::push_clip(const Rect& clip) {
  // Intersecting with the current clip means a nested clip can only narrow: 50 to 150 inside 0 to
  // 100 gives 50 to 100. ImGui is therefore told not to intersect again.
  Rect r = intersect(clips_.back(), clip);
  clips_.push_back(r);
  list_.PushClipRect(im(r.min), im(r.max), false);
}

void WindowPainter::pop_clip() {
  // The screen clip from the constructor stays, so a surplus pop does nothing and clip() still has
  // an entry to return.
  if (clips_.size() <= 1) return;
  clips_.pop_back();
  list_.PopClipRect();
}

}  // namespace quobra::toolkit
