// Times every scene painter at the sizes the window asks for, one thread,
// allocation included, and reports the peak of live heap bytes while it
// paints, in units of one float buffer of the canvas size (W x H x 4
// bytes; the canvas itself is three of them).
//   skin_scenes_bench [id ...]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "skin_scenes/scene_painters.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* counted_alloc(std::size_t size) {
  void* p = std::malloc(size + 16);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = size;
  const std::size_t now = g_live.fetch_add(size) + size;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  char* base = static_cast<char*>(p) - 16;
  g_live.fetch_sub(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

int main(int argc, char** argv) {
  using namespace quobra::scenes;
  std::vector<std::string_view> ids;
  for (int i = 1; i < argc; ++i) ids.emplace_back(argv[i]);
  if (ids.empty()) ids.assign(scene_ids().begin(), scene_ids().end());
  const std::pair<std::size_t, std::size_t> sizes[] = {{1400, 900}, {1000, 1120}, {500, 560}, {212, 58}};
  fmt::print("{:<14}", "painter");
  for (const auto& [w, h] : sizes) fmt::print(" {:>19}", fmt::format("{}x{} ms/buf", w, h));
  fmt::print("\n");
  for (std::string_view id : ids) {
    const ScenePainter painter = find_scene_painter(id);
    if (painter == nullptr) {
      fmt::print(stderr, "unknown scene {}\n", id);
      return 2;
    }
    fmt::print("{:<14}", id);
    for (const auto& [w, h] : sizes) {
      double best = 1e30;
      double buffers = 0;
      // The best of a few runs, past the timer's grain and the machine's
      // other work.
      const int runs = w * h < 100000 ? 5 : 3;
      for (int run = 0; run < runs; ++run) {
        const std::size_t before = g_live.load();
        g_peak.store(before);
        const auto start = std::chrono::steady_clock::now();
        {
          SceneCanvas canvas(w, h);
          painter(canvas);
        }
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
        buffers = static_cast<double>(g_peak.load() - before) / static_cast<double>(w * h * sizeof(float));
      }
      fmt::print(" {:>11.1f} {:>7.1f}", best, buffers);
    }
    fmt::print("\n");
    std::fflush(stdout);
  }
  return 0;
}
