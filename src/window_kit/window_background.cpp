#include "window_kit/window_background.h"

#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "skin/background_raster.h"
#include "skin_scenes/rounded_rect_points.h"
#include "skin_scenes/scene_painters.h"
#include "util/saturating_cast.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

struct KeyHash {
  std::size_t operator()(const SceneTextureKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.skin_id);
    for (std::uint32_t v : {k.width, k.height, k.scale}) h = h * 1000003u ^ v;
    return h;
  }
};

struct SceneTextureCache {
  std::unordered_map<SceneTextureKey, toolkit::TextureHandle, KeyHash> entries;
  std::uint64_t bytes = 0;
  // The context whose close empties this cache.
  const toolkit::ToolkitContext* hooked = nullptr;
  void clear() {
    entries.clear();
    bytes = 0;
  }
};

SceneTextureCache& thread_cache() {
  thread_local SceneTextureCache cache;
  return cache;
}

ScenePainter scene_painter_for(std::string_view id) {
  scenes::ScenePainter paint = scenes::find_scene_painter(id);
  if (!paint) return {};
  return [paint](std::vector<float>& rgb, std::uint32_t w, std::uint32_t h) {
    scenes::SceneCanvas canvas(w, h);
    paint(canvas);
    for (std::size_t p = 0; p < canvas.pixels.size() && p * 3 + 2 < rgb.size(); ++p) {
      rgb[p * 3] = canvas.pixels[p].r;
      rgb[p * 3 + 1] = canvas.pixels[p].g;
      rgb[p * 3 + 2] = canvas.pixels[p].b;
    }
  };
}

toolkit::RgbaImage rasterise_layers(const skin::Skin& skin, toolkit::Vec2 points, std::uint32_t w, std::uint32_t h,
                                    float ppp) {
  skin::BackgroundArea area{points.x, points.y, static_cast<int>(w), static_cast<int>(h), ppp};
  return {w, h, skin::rasterize_background(skin.layers, skin.palette.bg, area)};
}

}  // namespace

SceneTextureKey scene_texture_key(std::string_view skin_id, float width, float height, float ppp) {
  return {std::string(skin_id), saturating_round<std::uint32_t>(width), saturating_round<std::uint32_t>(height),
          saturating_cast<std::uint32_t>(ppp * 100.0f)};
}

const BackgroundSources& default_background_sources() {
  static const BackgroundSources sources{scene_painter_for, rasterise_layers};
  return sources;
}

std::size_t scene_cache_entries() { return thread_cache().entries.size(); }
std::uint64_t scene_cache_bytes() { return thread_cache().bytes; }
void clear_scene_cache() { thread_cache().clear(); }

void forget_scene_textures(std::string_view skin_id) {
  SceneTextureCache& cache = thread_cache();
  std::erase_if(cache.entries, [&](const auto& entry) {
    if (entry.first.skin_id != skin_id) return false;
    if (entry.second) cache.bytes -= entry.second->byte_size();
    return true;
  });
}

void paint_window_background(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Skin& skin,
                             const toolkit::Rect& rect, float corner_radius, const BackgroundSources& sources) {
  SceneTextureCache& cache = thread_cache();
  if (cache.hooked != &ctx) {
    cache.hooked = &ctx;
    ctx.on_close([&cache] {
      cache.clear();
      cache.hooked = nullptr;
    });
  }
  const float w = rect.width(), h = rect.height();
  const float ppp = ctx.pixels_per_point();
  SceneTextureKey key = scene_texture_key(skin.id, w, h, ppp);

  toolkit::TextureHandle texture;
  if (auto it = cache.entries.find(key); it != cache.entries.end()) {
    texture = it->second;
  } else {
    const std::uint32_t pw = std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(w * ppp));
    const std::uint32_t ph = std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(h * ppp));
    const bool scene = skin.has_scene && skin::is_scene_skin_id(skin.id);
    ScenePainter paint = scene && sources.scene_painter ? sources.scene_painter(skin.id) : ScenePainter{};
    const CanvasSize picture = paint ? scene_canvas_size(pw, ph) : CanvasSize{pw, ph};
    const std::uint64_t new_bytes = std::uint64_t{picture.width} * picture.height * 4;
    // Resizing a window renders a picture per size on the way; the byte budget
    // keeps those from piling up to hundreds of MiB before the entry rule acts.
    if (cache.entries.size() > kSceneCacheMaxEntries || cache.bytes + new_bytes > kSceneCacheByteBudget) cache.clear();
    toolkit::RgbaImage image = paint ? render_scene_background(paint, pw, ph, ppp, toolkit_colour(skin.palette.bg))
                                     : sources.rasterise_layers(skin, {w, h}, pw, ph, ppp);
    texture = ctx.upload_rgba_texture(fmt::format("skin-{}-{}x{}", skin.id, key.width, key.height), image);
    if (texture) {
      cache.bytes += texture->byte_size();
      auto [slot, inserted] = cache.entries.insert_or_assign(std::move(key), texture);
      (void)slot;
      (void)inserted;
    }
  }
  // Nothing to stretch over: no picture, or a rectangle without area.
  if (!texture || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;

  auto outline = scenes::rounded_rect_points({rect.min.x, rect.min.y, rect.max.x, rect.max.y}, corner_radius);
  toolkit::Mesh mesh;
  mesh.texture = texture;
  mesh.vertices.reserve(outline.size() + 1);
  mesh.vertices.push_back({rect.centre(), {0.5f, 0.5f}, toolkit::kOpaqueWhite});
  for (const auto& p : outline)
    mesh.vertices.push_back({{p.x, p.y}, {(p.x - rect.min.x) / w, (p.y - rect.min.y) / h}, toolkit::kOpaqueWhite});
  const auto n = static_cast<std::uint32_t>(outline.size());
  for (std::uint32_t k = 1; k < n; ++k) mesh.indices.insert(mesh.indices.end(), {0, k, k + 1});
  mesh.indices.insert(mesh.indices.end(), {0, n, 1});
  painter.mesh(mesh);
}

}  // namespace quobra
