#pragma once
// Test support: the archiver window run frame by frame on the recording
// toolkit with a private settings folder, and pointer clicks at points of the
// window. A click is two frames, as a pointer gives them: the pointer arrives
// (the areas under it are judged against the previous frame), then the
// primary button completes a click there.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/archiver_app.h"
#include "archiver/archiver_test_support.h"
#include "i18n/translate.h"
#include "toolkit/recording_toolkit.h"

namespace quobra::testing_support {

using Switches = std::map<std::string, std::string>;

class DialogHarness {
 public:
  DialogHarness() : DialogHarness(Switches{}) {}
  explicit DialogHarness(const Switches& switches, ArchiverActions actions = {})
      : ctx_(std::make_unique<toolkit::RecordingContext>()) {
    ArchiverSwitches read = read_archiver_switches([&](const char* name) -> std::optional<std::string> {
      auto it = switches.find(name);
      if (it == switches.end()) return std::nullopt;
      return it->second;
    });
    read.no_update = true;
    app = new_archiver_app(*ctx_, read, std::nullopt, std::move(actions), {});
  }

  toolkit::RecordingContext& ctx() { return *ctx_; }
  // What the dialog layer painted in the last frame (nothing when no dialog drew).
  const toolkit::RecordingPainter& painted() const {
    const toolkit::RecordingPainter* layer = ctx_->foreground_painter("archiver-dialogs");
    return layer ? *layer : empty_;
  }

  // What the main window painted in the last frame.
  const toolkit::RecordingPainter& main_painted() const { return painter_; }

  // One frame with this pointer input. `main_window` stands for the main
  // window's controls: it registers its areas before the frame update does.
  void frame(const toolkit::PointerInput& input = {}) {
    toolkit::FrameInput whole;
    whole.pointer = input;
    frame(whole);
  }
  void frame(const toolkit::FrameInput& input) {
    ctx_->begin_frame(input);
    painter_.clear();
    if (main_window) main_window(*ctx_);
    update_archiver_app(*app, *ctx_, painter_, port);
  }
  void press(toolkit::Key key) {
    toolkit::FrameInput input;
    input.keys.push_back({key, {}, false});
    frame(input);
  }
  void hover(toolkit::Vec2 at) {
    toolkit::PointerInput input;
    input.position = at;
    frame(input);
  }
  void click(toolkit::Vec2 at) {
    hover(at);
    toolkit::PointerInput input;
    input.position = at;
    input.primary_click = true;
    frame(input);
  }

  // Whether the dialog layer shows the hint of this key in the current
  // language: its translation whole, or a head of it cut with "…".
  bool shows_hint(std::string_view key) const {
    const std::string_view hint = lookup_translation(key);
    for (const auto& call : painted().calls()) {
      if (call.kind != toolkit::PaintKind::Text) continue;
      if (call.text == hint) return true;
      if (call.text.ends_with("\u2026") &&
          hint.starts_with(std::string_view(call.text).substr(0, call.text.size() - std::string_view("\u2026").size())))
        return true;
    }
    return false;
  }

  ArchiverWorld world;
  RecordingWindowPort port;
  std::function<void(toolkit::RecordingContext&)> main_window;

 private:
  std::unique_ptr<toolkit::RecordingContext> ctx_;
  toolkit::RecordingPainter painter_;
  toolkit::RecordingPainter empty_;

 public:
  std::unique_ptr<ArchiverApp> app;
};

}  // namespace quobra::testing_support
