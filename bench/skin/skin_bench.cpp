// Times what the first frame of a window waits for (loading the registry
// with the built-in skins and a folder of user skins) and the CPU painting of
// every layer skin's background at the sizes the windows use. Run by
// bench/skin/run, which puts ImageMagick's gradients beside it.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "skin/background_raster.h"
#include "skin/builtin_skins.h"
#include "skin/skin_registry.h"
#include "util/saturating_cast.h"

namespace {

using namespace quobra::skin;
using Clock = std::chrono::steady_clock;

// The result is in milliseconds with a fraction, since the duration is held as a double.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The machine is shared, so painting is timed in this thread's CPU time,
// which other programs' load does not inflate.
double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds become thousands of milliseconds and nanoseconds become millionths: 1 s and
  // 500,000,000 ns give 1500 ms.
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The folder has to exist first, because an ofstream does not create directories. The values vary
// with i: file 13 is dark, with the background #031020 and the radius 8 + 13 % 8 = 13. Taking i %
// 10 keeps that part to one digit, so the colour stays six digits long.
void write_user_skins(const std::filesystem::path& folder, int count) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    std::ofstream(folder / ("skin-" + std::to_string(i) + ".json"))
        << "{\"name\": \"Bench skin " << i << "\", \"dark\": " << (i % 2 ? "true" : "false")
        << ", \"vars\": {\"--bg\": \"#0" << (i % 10) << "1020\", \"--accent\": \"rgba(30, 155, 255, .8)\", "
        << "\"--panel\": \"#112233\", \"radius\": " << (8 + i % 8) << ", \"--glow\": \"rgba(30,155,255,.4)\", "
        << "\"--app-bg\": \"radial-gradient(900px 500px at 50% -10%, rgba(95,196,255,.2), transparent 60%), "
        << "linear-gradient(180deg, #102658 0%, #04091C 100%)\"}}\n";
  }
}

// Both environment variables are changed before the first registry is built, so a skin named in
// the caller's environment does not reach the runs. The changes last for the rest of the process.
void bench_registry(const std::filesystem::path& settings) {
  ::setenv("QUOBRA_GUI_SETTINGS", settings.c_str(), 1);
  ::unsetenv("QUOBRA_GUI_SKIN");
  std::vector<double> times;
  std::size_t skins = 0;
  for (int run = 0; run < 30; ++run) {
    const auto start = Clock::now();
    // A new registry for each run makes every load start from a fresh object. Its construction is
    // timed; its destruction and the skin_list call come after the clock is read.
    SkinRegistry registry;
    registry.ensure_loaded();
    times.push_back(ms_since(start));
    skins = registry.skin_list().size();
  }
  std::sort(times.begin(), times.end());
  // With 30 sorted times the median is times[15], the upper of the two middle ones. The 89 and 50
  // are fixed text; only the first count is measured.
  std::printf("registry load, %zu skins (89 built-in + 50 files): median %.2f ms, worst %.2f ms (target 10 ms)\n",
              skins, times[times.size() / 2], times.back());
}

struct Timed {
  double ms;
  std::string id;
};

// The list must hold at least three skins, because the report reads times[0] to times[2].
void bench_raster(const std::vector<SkinRef>& skins, float W, float H, int p, const char* what) {
  std::vector<Timed> times;
  double total = 0;
  for (const SkinRef& skin : skins) {
    // Points times pixels per point, rounded: 498 x 558 at p 2 is painted as 996 x 1116 pixels.
    const int pw = quobra::saturating_round<int>(W * static_cast<float>(p));
    const int ph = quobra::saturating_round<int>(H * static_cast<float>(p));
    // Starts above any real time, so the first of the three runs replaces it.
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      const double start = thread_cpu_ms();
      auto picture = rasterize_background(skin->layers, skin->palette.bg, {W, H, pw, ph, static_cast<float>(p)});
      best = std::min(best, thread_cpu_ms() - start);
      // An empty picture would leave a time that measures no painting, so the whole bench stops.
      if (picture.empty()) std::abort();
    }
    times.push_back({best, skin->id});
    total += best;
  }
  // Slowest first, so the front three entries are the ones to print.
  std::sort(times.begin(), times.end(), [](const Timed& a, const Timed& b) { return a.ms > b.ms; });
  std::printf("%-10s %4.0f x %-4.0f ppp %d: %zu skins %8.1f CPU ms together, worst %s %.2f ms, %s %.2f ms, %s %.2f ms\n",
              what, W, H, p, times.size(), total, times[0].id.c_str(), times[0].ms, times[1].id.c_str(), times[1].ms,
              times[2].id.c_str(), times[2].ms);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/skin-bench-XXXXXX";
  // mkdtemp writes the folder's name over the X characters, so pattern has to be a writable array,
  // and made points into it.
  const char* made = ::mkdtemp(pattern);
  if (!made) return 1;
  const std::filesystem::path work = made;
  write_user_skins(work / "skins", 50);
  bench_registry(work / "settings.txt");
  // The painting below uses built-in skins only, so the folder can go now.
  std::filesystem::remove_all(work);

  std::vector<SkinRef> layer_skins;
  for (const SkinRef& skin : build_builtin_skins())
    if (!skin->has_scene) layer_skins.push_back(skin);
  for (int p : {1, 2}) {
    bench_raster(layer_skins, 498, 558, p, "archiver");
    bench_raster(layer_skins, 1120, 720, p, "extractor");
    bench_raster(layer_skins, 212, 58, p, "tile");
  }
  // The targets are printed for the reader to compare; the exit status does not depend on them.
  std::printf("targets: archiver worst 33 ms at ppp 1 and 100 ms at ppp 2; all tiles at ppp 1 within 100 ms\n");
  return 0;
}
