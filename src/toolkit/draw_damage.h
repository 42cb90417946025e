#pragma once
// What a frame's triangles change from the last frame's, as a rectangle of
// framebuffer pixels: the renderer draws again only there. Plain functions
// over the kept vertex and index bytes of a draw list, window thread only.
//
// A list is anything with `vertices` and `indices` (the widget library's
// ImDrawVert and ImDrawIdx as bytes); a command anything with `count`,
// `index_offset` and `vertex_offset` (its triangles' indices in the list).

#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace quobra::toolkit {

// A rectangle of framebuffer pixels being gathered: x0 <= x < x1, y0 <= y < y1,
// y from the top.
struct Damage {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;

  void add(float ax0, float ay0, float ax1, float ay1) {
    if (!(ax1 > ax0) || !(ay1 > ay0)) return;
    if (!any) {
      x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
      any = true;
      return;
    }
    x0 = std::min(x0, ax0), y0 = std::min(y0, ay0), x1 = std::max(x1, ax1), y1 = std::max(y1, ay1);
  }
};

inline ImDrawVert vertex_at(const std::vector<unsigned char>& bytes, std::size_t i) {
  ImDrawVert v;
  std::memcpy(&v, bytes.data() + i * sizeof(ImDrawVert), sizeof v);
  return v;
}

inline ImDrawIdx index_at(const std::vector<unsigned char>& bytes, std::size_t i) {
  ImDrawIdx v;
  std::memcpy(&v, bytes.data() + i * sizeof(ImDrawIdx), sizeof v);
  return v;
}

// The three corners of triangle `t` of a command; false when an index points
// outside the list's vertices.
template <typename List, typename Command>
bool triangle_at(const List& list, const Command& command, std::size_t t, ImDrawVert out[3]) {
  for (std::size_t corner = 0; corner < 3; ++corner) {
    const std::size_t e = std::size_t{command.index_offset} + 3 * t + corner;
    if ((e + 1) * sizeof(ImDrawIdx) > list.indices.size()) return false;
    const std::size_t i = std::size_t{index_at(list.indices, e)} + command.vertex_offset;
    if ((i + 1) * sizeof(ImDrawVert) > list.vertices.size()) return false;
    out[corner] = vertex_at(list.vertices, i);
  }
  return true;
}

inline void add_triangle(Damage& damage, const ImDrawVert tri[3], ImVec2 origin, ImVec2 scale) {
  float x0 = tri[0].pos.x, y0 = tri[0].pos.y, x1 = x0, y1 = y0;
  for (int corner = 1; corner < 3; ++corner) {
    x0 = std::min(x0, tri[corner].pos.x), y0 = std::min(y0, tri[corner].pos.y);
    x1 = std::max(x1, tri[corner].pos.x), y1 = std::max(y1, tri[corner].pos.y);
  }
  damage.add((x0 - origin.x) * scale.x, (y0 - origin.y) * scale.y, (x1 - origin.x) * scale.x,
             (y1 - origin.y) * scale.y);
}

// Where a command whose triangle count changed (a text that grew by a
// letter) differs from its last drawing: the triangles between the longest
// common start and the longest common end, old and new. Everything outside
// them is drawn by the same triangles in the same order as before. False when
// an index is out of range, and the frame must be drawn whole.
template <typename List, typename Command>
bool add_changed_span(const List& before, const Command& old_command, const List& now, const Command& new_command,
                      ImVec2 origin, ImVec2 scale, Damage& damage) {
  const std::size_t old_n = old_command.count / 3, new_n = new_command.count / 3;
  ImDrawVert a[3], b[3];
  auto same = [&](std::size_t old_t, std::size_t new_t, bool& ok) {
    ok = triangle_at(before, old_command, old_t, a) && triangle_at(now, new_command, new_t, b);
    return ok && std::memcmp(a, b, sizeof a) == 0;
  };
  bool ok = true;
  std::size_t head = 0;
  while (head < old_n && head < new_n && same(head, head, ok)) ++head;
  if (!ok) return false;
  std::size_t tail = 0;
  while (tail < old_n - head && tail < new_n - head && same(old_n - 1 - tail, new_n - 1 - tail, ok)) ++tail;
  if (!ok) return false;
  for (std::size_t t = head; t < old_n - tail; ++t) {
    if (!triangle_at(before, old_command, t, a)) return false;
    add_triangle(damage, a, origin, scale);
  }
  for (std::size_t t = head; t < new_n - tail; ++t) {
    if (!triangle_at(now, new_command, t, b)) return false;
    add_triangle(damage, b, origin, scale);
  }
  return true;
}

}  // namespace quobra::toolkit
