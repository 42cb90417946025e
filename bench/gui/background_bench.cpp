// Window background misses without a display: rendering and uploading (to
// the recording context) a layered skin and a scene skin at 500 × 560 and
// 1060 × 560 points at 1 and 2 pixels per point, and the texture bytes a
// resize sweep from 1060 to 600 points at 2 pixels per point leaves in the
// cache. Run by bench/gui/run.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>

#include "skin/builtin_skins.h"
#include "toolkit/recording_toolkit.h"
#include "window_kit/window_background.h"

int main() {
  using namespace quobra;
  quobra::skin::SkinRef felmora, scene;
  for (const auto& s : skin::build_builtin_skins()) {
    if (s->id == "felmora") felmora = s;
    if (s->id == "america") scene = s;
  }
  if (!felmora || !scene) return 1;
  toolkit::RecordingPainter painter;
  for (auto* skin : {felmora.get(), scene.get()})
    for (float width : {500.0f, 1060.0f})
      for (float ppp : {1.0f, 2.0f}) {
        toolkit::RecordingContext ctx;
        ctx.set_keep_upload_pixels(false);
        ctx.set_pixels_per_point(ppp);
        clear_scene_cache();
        auto start = std::chrono::steady_clock::now();
        std::clock_t cpu = std::clock();
        paint_window_background(ctx, painter, *skin, {{0, 0}, {width, 560}}, 14);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
        std::printf("miss %-8s %4.0f x 560 ppp %.0f: %7.1f ms (processor %7.1f ms)\n", skin->id.c_str(), width, ppp,
                    ms, cpu_ms);
        painter.clear();
        ctx.close();
      }
  // The soft focus, cross blurs and veil alone, over a flat painter.
  for (std::uint32_t pw : {500u, 1060u, 2120u}) {
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    auto picture = render_scene_background([](std::vector<float>&, std::uint32_t, std::uint32_t) {}, pw, 1120, 2,
                                           {20, 30, 40, 255});
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    std::printf("scene filters alone, %u x 1120 pixels (canvas %u x %u): %6.1f ms (processor %6.1f ms)\n", pw,
                picture.width, picture.height, ms, cpu_ms);
  }
  toolkit::RecordingContext ctx;
  ctx.set_keep_upload_pixels(false);
  ctx.set_pixels_per_point(2);
  std::uint64_t most = 0;
  for (int width = 1060; width >= 600; width -= 2) {
    paint_window_background(ctx, painter, *felmora, {{0, 0}, {float(width), 560}}, 14);
    painter.clear();
    most = std::max(most, ctx.live_texture_bytes());
  }
  std::printf("resize sweep 1060 -> 600 points at ppp 2: at most %.1f MiB of background textures\n", most / 1048576.0);
  ctx.close();
  return 0;
}
