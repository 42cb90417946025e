// How long the COVER dialog holds the window thread for one picture: the
// drop starts its import (read, decode, scale, crop, JPEG encode) on a
// worker and the window thread takes its result; then the preview: its start
// and its upload on the window thread, its decode on the worker (on the
// recording toolkit: the GPU upload itself is not included), and the
// process's peak memory. For
// comparison, the original file decoded as a texture, as a preview of the
// picture itself would have cost. Last, how long the window's close waits
// for an import it catches halfway (the registry's cancel and join), beside
// the same close with an import that ignores its stop flag, as every import
// did before it had one. Run by bench/gui/cover_dialog_run, one process per
// picture so that each peak is its own.
//   gui_cover_dialog_bench <picture>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "archiver/dialogs/cover_dialog.h"
#include "picture/cover_import.h"
#include "picture/texture_picture.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quobra;
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_cover_dialog_bench <picture>\n");
    return 2;
  }
  const std::filesystem::path picture = argv[1];
  SOUNDS_ENABLED.store(0);  // a taken drop clicks
  toolkit::RecordingContext ctx;
  ctx.set_keep_upload_pixels(false);
  CoverDialogState state;
  WindowWorkers workers;

  auto start = std::chrono::steady_clock::now();
  take_dropped_cover(state, workers, toolkit::RepaintHandle{}, {picture});
  const double drop_s = seconds_since(start);
  start = std::chrono::steady_clock::now();
  state.import.wait();
  const double import_s = seconds_since(start);
  start = std::chrono::steady_clock::now();
  take_imported_cover(state);
  const double take_s = seconds_since(start);
  if (!state.picture) {
    std::fprintf(stderr, "refused: %s\n", state.message ? state.message->c_str() : "(not a picture name)");
    return 1;
  }
  const long import_peak = peak_mib();
  start = std::chrono::steady_clock::now();
  state.preview.load(ctx, "cover-edit", *state.picture);
  const double start_s = seconds_since(start);
  start = std::chrono::steady_clock::now();
  state.preview.join();
  const double decode_s = seconds_since(start);
  start = std::chrono::steady_clock::now();
  state.preview.update(ctx);
  const double upload_s = seconds_since(start);
  if (!state.preview.texture()) {
    std::fprintf(stderr, "the imported cover gave no preview\n");
    return 1;
  }
  std::printf("drop import      %6.3f s  on its worker (cover %zu bytes, peak RSS %ld MiB)\n", import_s,
              state.picture->size(), import_peak);
  std::printf("preview decode   %6.3f s  on its worker\n", decode_s);
  std::printf("window held      %6.4f s  (the import's start %.4f s and take %.4f s, the preview's start %.4f s and "
              "upload %.4f s)\n",
              drop_s + take_s + start_s + upload_s, drop_s, take_s, start_s, upload_s);

  std::ifstream in(picture, std::ios::binary);
  const std::vector<std::uint8_t> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  start = std::chrono::steady_clock::now();
  auto decoded = decode_texture_picture(original, ctx.max_texture_size());
  const double original_s = seconds_since(start);
  if (decoded)
    std::printf("original as a texture %6.3f s  (%u x %u, not done by the dialog; peak RSS now %ld MiB)\n",
                original_s, decoded->width, decoded->height, peak_mib());

  // The close during a second import of the same picture: halfway without
  // the stop, then early (decoding), halfway and late (scaling, encoding)
  // with it.
  const std::pair<double, bool> closes[] = {{0.5, false}, {0.1, true}, {0.5, true}, {0.9, true}};
  for (auto [part, stoppable] : closes) {
    CoverDialogState again;
    WindowWorkers closing;
    if (!stoppable)
      again.importer = [](const std::string& path, const std::atomic<bool>&) { return import_cover_picture(path); };
    take_dropped_cover(again, closing, toolkit::RepaintHandle{}, {picture});
    const auto wait = std::chrono::duration<double>(import_s * part);
    std::this_thread::sleep_for(wait);
    start = std::chrono::steady_clock::now();
    closing.cancel_and_join_all();
    std::printf("window close     %6.3f s  %.2f s into an import %s\n", seconds_since(start), wait.count(),
                stoppable ? "(stopped)" : "that ignores its stop flag (as before)");
  }
  return 0;
}
