// A package header from outside through the extractor's package dialog on
// the recording fake: whatever its name, author, description and licence
// hold, the form is measured and drawn, a long licence scrolls in its box,
// and the same text drawn as a legal statement scrolls in its own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "oxtel/screens/package_dialog.h"
#include "oxtel/screens/statement_box.h"
#include "package/package_info.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quobra;
  if (size > 65536) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PackageOpenModal dialog;
  dialog.path = "/fuzz.qop";
  dialog.info = parse_package_header(text);
  dialog.destination = "/tmp/out";
  dialog.terms_approved = !dialog.info.eula.has_value();

  auto& ctx = context();
  toolkit::RecordingPainter painter;
  const PackageDialogServices services;  // no workers: Extract does nothing
  for (int frame = 0; frame < 2; ++frame) {
    ctx.begin_frame(toolkit::PointerInput{});
    DialogSurface surface{ctx, painter, {{15, 10}, {485, 550}}, {}};
    (void)draw_package_dialog(surface, dialog, {}, services);
    ctx.scroll_to("eula-box", 1e9f);
    statement_scroll(ctx, painter, {{30, 100}, {400, 300}}, text);
    painter.clear();
  }
  return 0;
}
