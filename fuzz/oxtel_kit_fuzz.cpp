// Outside texts through the extractor's drawing kit on the recording fake:
// an entry's extension on a file icon, a job's text and counters on the busy
// card, a finished job's note on the toast. The first bytes give the
// counters and the sizes; the rest is the text, as any bytes may be.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "oxtel/kit/busy_overlay.h"
#include "oxtel/kit/busy_progress.h"
#include "oxtel/kit/file_icon.h"
#include "oxtel/kit/widget_metrics.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "util/progress_state.h"

namespace {

quobra::toolkit::RecordingContext& context() {
  static quobra::toolkit::RecordingContext* ctx = [] {
    auto* c = new quobra::toolkit::RecordingContext();
    (void)quobra::toolkit::load_system_fonts_for_tests(c->font_set());
    quobra::SOUNDS_ENABLED = 0;
    return c;
  }();
  return *ctx;
}

std::uint64_t take_u64(const std::uint8_t*& data, std::size_t& size) {
  std::uint64_t v = 0;
  const std::size_t n = size < 8 ? size : 8;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quobra;
  const std::uint64_t done = take_u64(data, size);
  const std::uint64_t total = take_u64(data, size);
  const std::uint64_t shape = take_u64(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size < 4096 ? size : 4096);

  (void)extension_band_letters(text);
  const double elapsed = static_cast<double>(shape & 0xFFFFF) / 16.0;
  (void)busy_detail_line(done, total, elapsed);
  (void)busy_target_percentage(done, total);

  auto& ctx = context();
  ctx.begin_frame(toolkit::PointerInput{});
  toolkit::RecordingPainter painter;
  const float side = static_cast<float>(shape >> 56);
  paint_file_icon(ctx, painter, {{0, 0}, {side, side}}, false, text.substr(0, 16));

  BYTES_DONE = done;
  BYTES_TOTAL = total;
  CANCEL_REQUESTED = false;
  float shown = static_cast<float>((shape >> 32) & 0xFF);
  const auto now = std::chrono::steady_clock::time_point{std::chrono::hours(1)};
  const auto started = now - std::chrono::milliseconds(shape & 0xFFFFFF);
  const auto kind = static_cast<JobKind>((shape >> 24) % 5);
  const toolkit::Rect screen{{0, 0}, {static_cast<float>((shape >> 40) & 0x7FF), 700}};
  show_busy_overlay(ctx, {kind, text, started}, shown, screen, now);
  show_toast(ctx, text, (shape & 1) != 0, std::chrono::milliseconds((shape >> 8) & 0x1FFF), screen, (shape & 2) != 0);
  return 0;
}
