// The browser shows archive A's cover while a password prompt for archive B
// is open, so two callers ask for two covers every frame. With one entry per
// caller each file is read and decoded once; with the single shared entry the
// rule alone would give, every frame starts a read and decode of both (on
// workers; the window thread only asks). Last, the cost of one new cover:
// the window thread's share in the frame that asks, the worker's, the upload.
//   cover_cache_bench <archive A> <archive B> [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "oxtel/state/cover_texture.h"
#include "toolkit/recording_toolkit.h"

namespace {

struct Run {
  int reads = 0;
  double ms_per_frame = 0;
};

Run frames(const std::string& a, const std::string& b, int count, bool shared) {
  quobra::toolkit::RecordingContext ctx;
  ctx.set_keep_upload_pixels(false);
  quobra::CoverCache browser, dialog;
  quobra::CoverCache& second = shared ? browser : dialog;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    ctx.next_frame();
    (void)quobra::load_cover_texture(browser, ctx, a);
    (void)quobra::load_cover_texture(second, ctx, b);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  browser.join();
  dialog.join();
  return {browser.reads() + (shared ? 0 : dialog.reads()), ms / count};
}

// What the window thread spends in the frame that asks for a new cover, and
// what the worker then spends reading and decoding it.
void first_frame(const std::string& path) {
  quobra::toolkit::RecordingContext ctx;
  ctx.set_keep_upload_pixels(false);
  quobra::CoverCache cache;
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  (void)cache.load(ctx, path);
  const auto asked = clock::now();
  cache.join();
  const auto decoded = clock::now();
  (void)cache.load(ctx, path);
  const auto uploaded = clock::now();
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  std::printf("new cover: %.3f ms on the window thread to ask, %.3f ms on the worker, %.3f ms to upload\n",
              ms(start, asked), ms(asked, decoded), ms(decoded, uploaded));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cover_cache_bench <archive A> <archive B> [frames]\n");
    return 2;
  }
  const int count = argc > 3 ? std::atoi(argv[3]) : 60;
  const Run own = frames(argv[1], argv[2], count, false);
  const Run shared = frames(argv[1], argv[2], count, true);
  std::printf("frames: %d\n", count);
  std::printf("one entry per caller: %d reads, %.3f ms a frame\n", own.reads, own.ms_per_frame);
  std::printf("one shared entry:     %d reads, %.3f ms a frame\n", shared.reads, shared.ms_per_frame);
  first_frame(argv[1]);
  return 0;
}
