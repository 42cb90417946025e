// The COVER dialog on arbitrary bytes, both ways they reach it: as the
// remembered cover it opens with (previewed) and as a dropped picture file
// (imported). A refused drop keeps the old picture and says why; a taken one
// is a 1024 × 1024 JPEG that previews.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver/dialogs/cover_dialog.h"
#include "picture/texture_picture.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"

namespace {

const std::filesystem::path& drop_file() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("cover-dialog-fuzz-" + std::to_string(::getpid()) + ".PNG");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quobra;
  static toolkit::RecordingContext ctx;
  static const bool configured = [] {
    ctx.set_keep_upload_pixels(false);
    SOUNDS_ENABLED.store(0);  // a taken drop clicks
    return true;
  }();
  (void)configured;
  const std::vector<std::uint8_t> bytes(data, data + size);

  auto state = open_cover_dialog(false, bytes);
  state->preview.load(ctx, "cover-edit", *state->picture);
  state->preview.join();
  state->preview.update(ctx);

  std::ofstream(drop_file(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  static WindowWorkers workers;
  const bool taken = take_dropped_cover(*state, workers, toolkit::RepaintHandle{}, {drop_file()});
  state->import.wait();
  (void)take_imported_cover(*state);
  std::error_code ignored;
  std::filesystem::remove(drop_file(), ignored);  // libFuzzer may end without running exit handlers
  if (!taken) std::abort();  // the name is a picture's, whatever is inside
  if (state->message) {
    if (state->message->empty() || state->picture != bytes || state->attach) std::abort();
    return 0;
  }
  if (!state->picture || !state->attach || state->preview.asked()) std::abort();
  auto cover = decode_texture_picture(*state->picture, 4096);
  if (!cover || cover->width != 1024 || cover->height != 1024) std::abort();
  return 0;
}
