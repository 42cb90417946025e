// An archive's name and legal statement, as any bytes may be, through the
// password prompt and the legal-statement dialog on the recording fake, on a
// screen whose height the first byte picks and with the wheel the second
// byte turns over the statement. Drawing alone must never ask for anything:
// without a click or a key neither dialog closes or reopens its archive.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "oxtel/screens/dialog_frame.h"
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

bool asked_anything(const quobra::DialogRequests& r) {
  return r.next_modal || r.extract_request || r.delete_nodes || r.reopen_with_password || r.reopen_after_approval;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quobra;
  if (size < 2) return 0;
  const float screen_height = 200 + static_cast<float>(data[0]) * 3;
  const float wheel = (static_cast<float>(data[1]) - 128) * 8;
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // The name ends at the first NUL, which a path cannot hold; the statement is the rest.
  const std::size_t nul = rest.find('\0');
  const std::string name(rest.substr(0, nul == std::string_view::npos ? rest.size() : nul));
  const std::string statement(nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1));

  auto& ctx = context();
  toolkit::RecordingPainter painter;
  std::deque<std::string> queue{"/next.qob"};
  DialogInputs in;
  in.screen = {{0, 0}, {500, screen_height}};
  in.batch_queue = &queue;
  in.focus_password = true;
  Modal dialogs[] = {PasswordPromptModal{statement, "/in/" + name, {}},
                     LegalStatementModal{std::nullopt, "/in/" + name, statement}};
  for (Modal& modal : dialogs) {
    for (int frame = 0; frame < 2; ++frame) {
      toolkit::FrameInput input;
      input.pointer.position = toolkit::Vec2{250, screen_height / 2};
      if (frame == 1) input.pointer.wheel = {0, wheel};
      ctx.begin_frame(input);
      painter.clear();
      DialogRequests requests;
      show_modal(ctx, painter, modal, in, requests);
      if (asked_anything(requests) || queue.size() != 1) std::abort();
    }
  }
  return 0;
}
