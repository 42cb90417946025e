// A package header line from outside, as the OPEN PACKAGE dialog takes it:
// read into the dialog's state and drawn twice on the recording fake (cover
// picture, summary, description, licence box and form), with no click. The
// dialog must draw without a job, keep a licence text unapproved and never
// try a cover that did not decode a second time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archiver/archiver_app.h"
#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/open_package_dialog.h"
#include "package/package_info.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"

namespace {

quobra::toolkit::RecordingContext& context() {
  static quobra::toolkit::RecordingContext* ctx = [] {
    auto* c = new quobra::toolkit::RecordingContext();
    (void)quobra::toolkit::load_system_fonts_for_tests(c->font_set());
    c->set_keep_upload_pixels(false);  // only counted: a long run would keep every cover
    quobra::SOUNDS_ENABLED = 0;
    return c;
  }();
  return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quobra;
  const std::string_view header(reinterpret_cast<const char*>(data), size);
  OpenPackageDialogState state;
  state.package_path = "/nonexistent/fuzz.qob";
  state.info = parse_package_header(header);
  state.approved = !state.info.eula.has_value();
  state.destination = "/nonexistent/out";

  auto& ctx = context();
  ArchiverApp app;
  toolkit::RecordingPainter painter;
  for (int frame = 0; frame < 2; ++frame) {
    ctx.begin_frame(toolkit::PointerInput{});
    painter.clear();
    DialogFrame dialog{ctx, painter, app, {{1, 1}, {499, 559}}, 250, false, std::nullopt, std::nullopt};
    draw_open_package_dialog(dialog, state);
    if (dialog.next_dialog || state.job || state.message) std::abort();
    if (state.info.cover && !state.cover.asked()) std::abort();
  }
  if (state.approved == state.info.eula.has_value()) std::abort();
  return 0;
}
