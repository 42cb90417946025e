/*
 * Finds the picture for a rectangle in a per-thread cache and draws it as a triangle fan, or
 * arranges for it to be made. A paint first takes in what the worker has finished, then looks up
 * its key; a miss either renders at once or submits a job and draws a gradient. Worker results
 * enter the cache through keep_picture on the painting thread, so the cache needs no lock. A key
 * in `asked` marks a job as pending from its submission until its result is taken.
 */
#include "window_kit/window_background.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "skin/background_raster.h"
#include "skin/background_worker.h"
#include "skin_scenes/rounded_rect_points.h"
#include "skin_scenes/scene_painters.h"
#include "util/saturating_cast.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

struct KeyHash {
  std::size_t operator()(const SceneTextureKey& k) const {
    std::size_t h = std::hash<std::string>{}(k.skin_id);
    // Chained rather than summed, so that 500 × 560 and 560 × 500 do not simply collide.
    for (std::uint32_t v : {k.width, k.height, k.scale}) h = h * 1000003u ^ v;
    return h;
  }
};

// bytes has to match the summed byte_size of the textures in entries, as the budget check relies
// on it. clear leaves asked and worker alone, so pending jobs go on and their pictures are kept
// when they arrive.
struct SceneTextureCache {
  std::unordered_map<SceneTextureKey, toolkit::TextureHandle, KeyHash> entries;
  std::uint64_t bytes = 0;
  // The context whose close empties this cache.
  const toolkit::ToolkitContext* hooked = nullptr;
  // Paints the missing pictures of off-thread sources; made on first need.
  std::unique_ptr<skin::BackgroundWorker> worker;
  std::unordered_map<std::string, SceneTextureKey> asked;  // worker key -> cache key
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
  // An empty painter tells paint_window_background to use the layers instead.
  if (!paint) return {};
  return [paint](std::vector<float>& rgb, std::uint32_t w, std::uint32_t h) {
    scenes::SceneCanvas canvas(w, h);
    const bool painted = scenes::paint_scene(paint, canvas);
    scenes::release_mask_buffers();  // the scene's masks wait for no one
    if (!painted) return;  // given up: the window is closing
    // Stops at the shorter of the two buffers; the canvas has one entry per pixel where rgb has
    // three floats.
    for (std::size_t p = 0; p < canvas.pixels.size() && p * 3 + 2 < rgb.size(); ++p) {
      rgb[p * 3] = canvas.pixels[p].r;
      rgb[p * 3 + 1] = canvas.pixels[p].g;
      rgb[p * 3 + 2] = canvas.pixels[p].b;
    }
  };
}

toolkit::RgbaImage rasterise_layers(const skin::Skin& skin, toolkit::Vec2 points, std::uint32_t w, std::uint32_t h,
                                    float ppp) {
  // A stack of many layers is drawn at a density whose cost is bounded and
  // stretched over the rectangle like any picture.
  const skin::BackgroundArea area =
      skin::bounded_background_area(skin.layers.size(), {points.x, points.y, static_cast<int>(w), static_cast<int>(h), ppp});
  // The picture carries the area's own size, which can differ from w × h; the texture coordinates
  // of the mesh make up for it.
  return {static_cast<std::uint32_t>(area.width_pixels), static_cast<std::uint32_t>(area.height_pixels),
          skin::rasterize_background(skin.layers, skin.palette.bg, area)};
}

}  // namespace

SceneTextureKey scene_texture_key(std::string_view skin_id, float width, float height, float ppp) {
  return {std::string(skin_id), saturating_round<std::uint32_t>(width), saturating_round<std::uint32_t>(height),
          saturating_cast<std::uint32_t>(ppp * 100.0f)};
}

namespace {
std::atomic<bool> g_backgrounds_off_thread{true};
}  // namespace

void paint_backgrounds_in_frame() { g_backgrounds_off_thread.store(false); }

const BackgroundSources& default_background_sources() {
  static const BackgroundSources on_worker{scene_painter_for, rasterise_layers, true};
  static const BackgroundSources in_frame{scene_painter_for, rasterise_layers, false};
  // Both sets live until the process ends, so a reference taken before the switch stays valid but
  // keeps its old mode.
  return g_backgrounds_off_thread.load() ? on_worker : in_frame;
}

std::size_t scene_cache_entries() { return thread_cache().entries.size(); }
std::uint64_t scene_cache_bytes() { return thread_cache().bytes; }
void clear_scene_cache() { thread_cache().clear(); }

void forget_scene_textures(std::string_view skin_id) {
  SceneTextureCache& cache = thread_cache();
  std::erase_if(cache.entries, [&](const auto& entry) {
    if (entry.first.skin_id != skin_id) return false;
    // Subtracted entry by entry, as the textures of other skins stay and still count.
    if (entry.second) cache.bytes -= entry.second->byte_size();
    return true;
  });
}

namespace {

std::string worker_key(const SceneTextureKey& key) {
  return fmt::format("{}\n{}x{}@{}", key.skin_id, key.width, key.height, key.scale);
}

// Until its picture arrives a rectangle shows the skin's own background
// colours: its top colour fading into its bottom one, cut to the corners.
void paint_stand_in(toolkit::Painter& painter, const skin::Skin& skin, const toolkit::Rect& rect, float corner_radius) {
  const float h = rect.height();
  // Written as !(x > 0) so that NaN is caught along with zero and negative sizes, before the
  // division by h below.
  if (!(rect.width() > 0) || !(h > 0) || !std::isfinite(rect.width()) || !std::isfinite(h)) return;
  const skin::Rgba8 top = skin.palette.bg_top, bottom = skin.palette.bg_bottom;
  // The colour at a height: 50 points down a rectangle 200 high, t is 0.25, so a channel going
  // from 40 to 80 is 50 there.
  auto at = [&](float y) {
    const float t = std::clamp((y - rect.min.y) / h, 0.0f, 1.0f);
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t));
    };
    return toolkit::Rgba8{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
  };
  auto outline = scenes::rounded_rect_points({rect.min.x, rect.min.y, rect.max.x, rect.max.y}, corner_radius);
  toolkit::Mesh mesh;
  mesh.vertices.reserve(outline.size() + 1);
  // Vertex 0 is the centre and 1 to n are the outline. Triangle k joins 0, k and k + 1, and the
  // last one goes from n back to 1 to close the fan. The colour changes linearly with y, so vertex
  // colours are enough to carry the gradient.
  mesh.vertices.push_back({rect.centre(), {0, 0}, at(rect.centre().y)});
  for (const auto& p : outline) mesh.vertices.push_back({{p.x, p.y}, {0, 0}, at(p.y)});
  const auto n = static_cast<std::uint32_t>(outline.size());
  for (std::uint32_t k = 1; k < n; ++k) mesh.indices.insert(mesh.indices.end(), {0, k, k + 1});
  mesh.indices.insert(mesh.indices.end(), {0, n, 1});
  painter.mesh(mesh);
}

void keep_picture(toolkit::ToolkitContext& ctx, SceneTextureCache& cache, SceneTextureKey key,
                  const toolkit::RgbaImage& image) {
  // Widened before multiplying, so the product is not cut to 32 bits.
  const std::uint64_t new_bytes = std::uint64_t{image.width} * image.height * 4;
  // Resizing a window renders a picture per size on the way; the byte budget
  // keeps those from piling up to hundreds of MiB before the entry rule acts.
  if (cache.entries.size() > kSceneCacheMaxEntries || cache.bytes + new_bytes > kSceneCacheByteBudget) cache.clear();
  toolkit::TextureHandle texture =
      ctx.upload_rgba_texture(fmt::format("skin-{}-{}x{}", key.skin_id, key.width, key.height), image);
  // A failed upload leaves no entry, so the next paint misses and tries again.
  if (!texture) return;
  cache.bytes += texture->byte_size();
  cache.entries.insert_or_assign(std::move(key), std::move(texture));
}

}  // namespace

void paint_window_background(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Skin& skin,
                             const toolkit::Rect& rect, float corner_radius, const BackgroundSources& sources) {
  SceneTextureCache& cache = thread_cache();
  if (cache.hooked != &ctx) {
    cache.hooked = &ctx;
    ctx.on_close([&cache] {
      cache.worker.reset();  // drops what waits, joins what paints
      // A key left here with no worker behind it would keep its rectangle on the gradient for
      // good.
      cache.asked.clear();
      cache.clear();
      cache.hooked = nullptr;
    });
  }
  if (cache.worker) {
    // Taken before the lookup, so a picture that has just arrived is drawn in this frame. The
    // upload happens here because it needs ctx, which the jobs do not hold.
    for (skin::BackgroundWorker::Finished& done : cache.worker->take_finished()) {
      auto asked = cache.asked.find(done.key);
      if (asked == cache.asked.end()) continue;
      keep_picture(ctx, cache, std::move(asked->second),
                   {done.picture.width, done.picture.height, std::move(done.picture.rgba)});
      cache.asked.erase(asked);
    }
  }
  const float w = rect.width(), h = rect.height();
  const float ppp = ctx.pixels_per_point();
  SceneTextureKey key = scene_texture_key(skin.id, w, h, ppp);
  toolkit::TextureHandle texture;
  if (auto it = cache.entries.find(key); it != cache.entries.end()) {
    texture = it->second;
  } else {
    // Without this check each frame drawn during the wait would submit the same picture again.
    if (sources.off_thread && cache.asked.contains(worker_key(key))) {
      paint_stand_in(painter, skin, rect, corner_radius);  // still being painted
      return;
    }
    // At least one pixel each way, so a rectangle without area still asks for a picture that has a
    // size.
    const std::uint32_t pw = std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(w * ppp));
    const std::uint32_t ph = std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(h * ppp));
    const bool scene = skin.has_scene && skin::is_scene_skin_id(skin.id);
    ScenePainter paint = scene && sources.scene_painter ? sources.scene_painter(skin.id) : ScenePainter{};
    auto rasterise = sources.rasterise_layers;
    // Everything is captured by value, skin included: on the worker this can run after the
    // caller's skin is gone.
    auto picture = [paint, rasterise, skin, w, h, pw, ph, ppp]() -> toolkit::RgbaImage {
      if (paint) return render_scene_background(paint, pw, ph, ppp, toolkit_colour(skin.palette.bg));
      return rasterise ? rasterise(skin, {w, h}, pw, ph, ppp) : toolkit::RgbaImage{};
    };
    if (sources.off_thread) {
      if (!cache.worker) {
        cache.worker = std::make_unique<skin::BackgroundWorker>(
            [repaint = ctx.repaint_handle()] { repaint.request_repaint(); });
      }
      std::string asked = worker_key(key);
      cache.asked.emplace(asked, key);
      cache.worker->submit(std::move(asked), [picture = std::move(picture)](const std::atomic<bool>& stop) {
        // A window that closes gives up the scene it waits for.
        const scenes::ScenePaintStop watch(stop);
        toolkit::RgbaImage image = picture();
        return skin::BackgroundPicture{image.width, image.height, std::move(image.pixels)};
      });
      paint_stand_in(painter, skin, rect, corner_radius);
      return;
    }
    keep_picture(ctx, cache, key, picture());
    // Looked up again because keep_picture stores nothing when the upload fails; texture then
    // stays null and nothing is drawn.
    if (auto it = cache.entries.find(key); it != cache.entries.end()) texture = it->second;
  }
  // Nothing to stretch over: no picture, or a rectangle without area.
  if (!texture || !(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return;

  auto outline = scenes::rounded_rect_points({rect.min.x, rect.min.y, rect.max.x, rect.max.y}, corner_radius);
  toolkit::Mesh mesh;
  mesh.texture = texture;
  mesh.vertices.reserve(outline.size() + 1);
  // Texture coordinates are a point's share of the rectangle: a quarter of the way across gives u
  // = 0.25. The picture thus fills the rectangle whatever its pixel size.
  mesh.vertices.push_back({rect.centre(), {0.5f, 0.5f}, toolkit::kOpaqueWhite});
  for (const auto& p : outline)
    mesh.vertices.push_back({{p.x, p.y}, {(p.x - rect.min.x) / w, (p.y - rect.min.y) / h}, toolkit::kOpaqueWhite});
  const auto n = static_cast<std::uint32_t>(outline.size());
  for (std::uint32_t k = 1; k < n; ++k) mesh.indices.insert(mesh.indices.end(), {0, k, k + 1});
  mesh.indices.insert(mesh.indices.end(), {0, n, 1});
  painter.mesh(mesh);
}

}  // namespace quobra
