// Frame time of a dialog-sized multi-line edit holding a 64 KiB statement
// while a character is typed into its middle every frame: on the recording
// toolkit (the edit's own work: input, layout of what changed, painting
// calls), and with --window in a real window (update and GPU render, under
// whatever GL the display has: llvmpipe under Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "toolkit/window.h"

namespace {

using namespace quobra::toolkit;

constexpr Rect kEditor{{44, 200}, {456, 472}};  // the Legal dialog's editor box
constexpr int kFrames = 200;

std::string statement() {
  const char* paragraph =
      "The licensee may use, copy and share the files of this archive for any purpose, provided that this "
      "statement stays with every copy. Nothing here grants any right to the marks of the maker. ";
  std::string text;
  for (int i = 0; text.size() < 64 * 1024; ++i) text += std::string(paragraph) + (i % 3 == 2 ? "\n\n" : "");
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Puts the caret in the middle on the first frame, then types one character a frame.
FrameInput typing_input(int frame) {
  FrameInput in;
  if (frame == 0) {
    in.keys.push_back({Key::Home, {.ctrl = true}});
    for (int i = 0; i < 200; ++i) in.keys.push_back({Key::PageDown});
  } else {
    in.typed_text = "x";
  }
  return in;
}

int run_recording() {
  RecordingContext ctx;
  if (!load_system_fonts_for_tests(ctx.font_set())) return 1;
  std::string text = statement();
  TextEditOptions options;
  options.multiline = true;
  options.font = {"ui-light", 12.5f};
  options.padding = {8, 8, 6, 6};
  ctx.request_focus("legal-editor");
  std::vector<double> times;
  for (int frame = 0; frame < kFrames; ++frame) {
    const FrameInput in = typing_input(frame);
    const auto start = std::chrono::steady_clock::now();
    ctx.begin_frame(in);
    ctx.text_edit("legal-editor", kEditor, text, options);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("recording toolkit: 64 KiB statement (%zu bytes), typing in its middle: median %.2f ms, worst %.2f ms "
              "a frame (goal 16 ms)\n",
              text.size(), median(times), *std::max_element(times.begin() + 1, times.end()));
  return 0;
}

class TypingApp final : public WindowApp {
 public:
  void update(ToolkitContext& ctx, Painter& painter) override {
    TextEditOptions options;
    options.multiline = true;
    options.font = {"ui-light", 12.5f};
    options.padding = {8, 8, 6, 6};
    options.frame = true;
    if (!focused_) ctx.request_focus("legal-editor");
    focused_ = true;
    painter.fill_rounded_rect({{0, 0}, {500, 560}}, 0, {20, 24, 40, 255});
    ctx.text_edit("legal-editor", kEditor, text_, options);
    ctx.request_repaint();
  }
  // The first frame gives the focus; the next puts the caret in the middle.
  void raw_input_hook(FrameInput& input) override {
    input = frame_ == 0 ? FrameInput{} : typing_input(frame_ - 1);
    ++frame_;
  }
  ~TypingApp() override { *typed = text_.size() - statement().size(); }
  std::size_t* typed = nullptr;
  bool focused_ = false;
  std::string text_ = statement();
  int frame_ = 0;
};

int run_window_bench() {
  std::vector<double> update, render;
  WindowOptions options;
  options.title = "text edit bench";
  options.after_frame = [&](const FrameReport& r) {
    if (r.frame > 2) {
      update.push_back(r.update_seconds * 1000);
      render.push_back(r.render_seconds * 1000);
    }
    if (r.frame >= kFrames) r.close();
  };
  std::size_t typed = 0;
  auto result = run_window(options, [&](ToolkitContext& ctx) -> std::unique_ptr<WindowApp> {
    if (!load_system_fonts_for_tests(ctx.font_set())) return nullptr;
    auto app = std::make_unique<TypingApp>();
    app->typed = &typed;
    return app;
  });
  if (!result) {
    std::fprintf(stderr, "no window: %s\n", result.error().c_str());
    return 1;
  }
  std::printf("window (%zu characters typed): the same typing, whole frame: update median %.2f ms, render median "
              "%.2f ms, together %.2f ms\n",
              typed, median(update), median(render), median(update) + median(render));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--window") == 0) return run_window_bench();
  return run_recording();
}
