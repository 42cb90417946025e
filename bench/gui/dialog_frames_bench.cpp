// Frame costs of the archiver dialogs on the window thread, without a display:
// the whole frame update (main window, backdrop, dialog body, layout of every
// text) on the recording toolkit with the window's own faces, for the Extract
// dialog with a 65,536-byte legal statement and the Legal dialog holding one,
// in Latin and Arabic script, at 1 and 2 pixels per point, and the Legal
// dialog while a character a frame is typed into the middle of its statement
// (goal: 16 ms median). Painting on the GPU is not included
// (bench/gui/dialog_run measures a real window, bench/toolkit/run the edit
// typed into under llvmpipe).
//   gui_dialog_frames_bench [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/archiver_app.h"
#include "archiver/dialogs/extract_dialog.h"
#include "archiver/dialogs/legal_dialog.h"
#include "toolkit/recording_toolkit.h"

namespace {

using namespace quobra;

class NoWindow final : public ArchiverWindowPort {
 public:
  std::optional<toolkit::Vec2> monitor_size() const override { return std::nullopt; }
  std::optional<toolkit::Vec2> outer_position() const override { return std::nullopt; }
  float zoom() const override { return 1; }
  void set_zoom(float) override {}
  void set_resizable(bool) override {}
  void set_inner_size(toolkit::Vec2) override {}
  void move_outer(toolkit::Vec2) override {}
  void close() override {}
  void minimise() override {}
  void start_system_move() override {}
  std::vector<std::filesystem::path> dropped_files() override { return {}; }
  bool files_hovering() const override { return false; }
};

std::string statement_of(std::string_view sentence) {
  std::string text;
  while (text.size() + sentence.size() <= 65'536) text += sentence;
  return text;
}

// Typing: the first frame gives the editor the focus, the second puts the
// caret in the middle of the statement, every later one types a character.
toolkit::FrameInput typing_input(int frame) {
  toolkit::FrameInput in;
  if (frame == 1) {
    in.keys.push_back({toolkit::Key::Home, {.ctrl = true}});
    for (int i = 0; i < 200; ++i) in.keys.push_back({toolkit::Key::PageDown});
  } else if (frame > 1) {
    in.typed_text = "x";
  }
  return in;
}

void run(const char* what, const std::string& statement, bool legal, float ppp, int frames, bool typing = false) {
  toolkit::RecordingContext ctx;
  ctx.set_pixels_per_point(ppp);
  ArchiverSwitches switches;
  switches.no_update = true;
  ArchiverActions actions;
  auto app = new_archiver_app(ctx, switches, std::nullopt, std::move(actions), {});
  if (legal) {
    app->legal_text = statement;
    app->dialog.kind = ArchiverDialogKind::Legal;
  } else {
    auto look = std::make_shared<ExtractDialogState>();
    look->archive_path = "/tmp/terms.qob";
    look->destination = "/tmp/out";
    look->legal_statement = statement;
    look->approved = false;
    app->dialog = ArchiverDialog{ArchiverDialogKind::Extract, std::nullopt, look->archive_path, look};
  }
  NoWindow window;
  std::vector<double> ms;
  if (typing) ctx.request_focus("legal-editor");
  for (int i = 0; i < frames; ++i) {
    toolkit::RecordingPainter painter(ppp);
    if (typing)
      ctx.begin_frame(typing_input(i));
    else
      ctx.begin_frame(toolkit::PointerInput{});
    auto start = std::chrono::steady_clock::now();
    update_archiver_app(*app, ctx, painter, window);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  double first = ms.front();
  std::vector<double> steady(ms.begin() + 1, ms.end());
  std::sort(steady.begin(), steady.end());
  std::printf("%-22s ppp %.0f  first %7.2f ms  median %6.2f ms  p99 %6.2f ms", what, ppp, first,
              steady[steady.size() / 2], steady[(steady.size() * 99) / 100]);
  if (typing) {
    const auto* state = dynamic_cast<const LegalDialogState*>(app->dialog_state.get());
    const std::size_t typed = state && state->text.size() > statement.size() ? state->text.size() - statement.size() : 0;
    std::printf("  (%zu characters typed, goal 16 ms)", typed);
  }
  std::printf("\n");
  exit_archiver_app(*app);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::max(3, std::atoi(argv[1])) : 60;
  auto folder = std::filesystem::temp_directory_path() / "quobra-dialog-bench";
  std::filesystem::create_directories(folder);
  ::setenv("QUOBRA_GUI_SETTINGS", (folder / "settings.txt").c_str(), 1);
  ::setenv("QUOBRA_GUI_MUTE", "1", 1);
  const std::string latin = statement_of("Whoever opens this archive accepts these terms of use. ");
  const std::string arabic = statement_of("من يفتح هذا الأرشيف يقبل شروط الاستخدام هذه. ");
  for (float ppp : {1.0f, 2.0f}) {
    run("Extract, Latin", latin, false, ppp, frames);
    run("Extract, Arabic", arabic, false, ppp, frames);
    run("Legal, Latin", latin, true, ppp, frames);
    run("Legal, Arabic", arabic, true, ppp, frames);
    run("Legal, Latin, typing", latin, true, ppp, frames, true);
    run("Legal, Arabic, typing", arabic, true, ppp, frames, true);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
