#pragma once
// Draws a skin's window background into a rounded rectangle: a painted scene
// or the skin's CSS layers, rendered once per skin, size and scale into a
// texture kept in a cache of the calling thread, then stretched over the
// rectangle as one mesh cut to the rounded corners.
//
// The cache belongs to the thread that paints (the window thread); it empties
// itself before the window's GL context goes. With off-thread sources a
// missing picture is painted by a worker of that cache (one at a time, in
// the order asked, each with a repaint of the window when it is done) while
// the rectangle shows the skin's background gradient; the worker is joined
// when the window closes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/skin.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"
#include "window_kit/scene_background.h"

namespace quobra {

struct SceneTextureKey {
  std::string skin_id;
  std::uint32_t width = 0, height = 0;  // points, rounded half away from zero, saturated
  std::uint32_t scale = 0;              // pixels per point × 100, truncated, saturated
  friend bool operator==(const SceneTextureKey&, const SceneTextureKey&) = default;
};

SceneTextureKey scene_texture_key(std::string_view skin_id, float width, float height, float pixels_per_point);

// Where background pictures come from: the scene painters by skin id and the
// rasteriser of CSS layers. A scene id without a painter falls back to the layers.
struct BackgroundSources {
  std::function<ScenePainter(std::string_view skin_id)> scene_painter;
  std::function<toolkit::RgbaImage(const skin::Skin& skin, toolkit::Vec2 points, std::uint32_t width,
                                   std::uint32_t height, float pixels_per_point)>
      rasterise_layers;
  // Paint missing pictures on a worker thread and draw the skin's flat
  // colours until they arrive (the window's sources); false paints them in
  // the calling frame (tests and tools that need the picture at once).
  bool off_thread = false;
};

// The sources of this build: pictures painted on a worker, unless
// paint_backgrounds_in_frame() was called.
const BackgroundSources& default_background_sources();
// From now on the default sources paint a missing picture in the frame that
// needs it: for tools that read their first frame (a dump, a pixel check), so
// that it holds the picture and not its stand-in. Call before the first frame.
void paint_backgrounds_in_frame();

// More than this many entries, or a new picture that would take the cache's
// textures past the byte budget, empties the cache on a miss.
inline constexpr std::size_t kSceneCacheMaxEntries = 80;
inline constexpr std::uint64_t kSceneCacheByteBudget = 192ull << 20;

void paint_window_background(toolkit::ToolkitContext& context, toolkit::Painter& painter, const skin::Skin& skin,
                             const toolkit::Rect& rect, float corner_radius,
                             const BackgroundSources& sources = default_background_sources());

// This thread's cache, for tests and the benchmark.
std::size_t scene_cache_entries();
std::uint64_t scene_cache_bytes();
void clear_scene_cache();
// Drops this thread's pictures of one skin id, so a skin replaced under the
// same id (an import over a user skin) shows its new background at once.
void forget_scene_textures(std::string_view skin_id);

}  // namespace quobra
