#pragma once
// Test support: a recording context with the window's font families (loaded
// once per test program), a private settings file and the default skin, and
// pointer frames for driving widgets on the fake.

#include <gtest/gtest.h>

#include <memory>

#include "i18n/translate.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"

namespace quobra::testing_support {

class KitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!shared_ctx_) {
      shared_ctx_ = new toolkit::RecordingContext();
      ASSERT_TRUE(toolkit::load_system_fonts_for_tests(shared_ctx_->font_set()));
    }
  }
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    SOUNDS_ENABLED = 0;
    CURRENT_LANGUAGE = 0;
  }
  void TearDown() override {
    SOUNDS_ENABLED = 0;
    CURRENT_LANGUAGE = 0;
  }
  static toolkit::PointerInput at(float x, float y, bool click = false) {
    toolkit::PointerInput p;
    p.position = toolkit::Vec2{x, y};
    p.primary_click = click;
    return p;
  }
  static toolkit::PointerInput away() { return {}; }
  // Two frames: one to learn where the widgets are (the pointer there but
  // not clicking), one with the input given.
  template <class Draw>
  void hover_then(const toolkit::PointerInput& input, Draw draw) {
    toolkit::PointerInput resting = input;
    resting.primary_click = resting.primary_double_click = resting.primary_pressed = false;
    ctx().begin_frame(resting);
    draw();
    painter.clear();
    ctx().begin_frame(input);
    draw();
  }
  static toolkit::RecordingContext& ctx() { return *shared_ctx_; }

  TempFolder folder_;
  ScopedEnv env_;
  toolkit::RecordingPainter painter;

 private:
  static inline toolkit::RecordingContext* shared_ctx_ = nullptr;
};

}  // namespace quobra::testing_support
