// The extractor's frame update on the recording toolkit: when it reads the
// shared settings, when it asks for the next frame, and the icon.
#include "oxtel/extractor_window.h"

#include <gtest/gtest.h>

#include "i18n/translate.h"
#include "oxtel/extractor_icon.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Lets a frame run without sounds or other programs. A listing job gets a body that returns an
// empty ListedMsg at once.
class NullHost : public AppHost {
 public:
  void play_sound(UiSound) override {}
  void close_window() override {}
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view) override {}
  std::move_only_function<JobMsg()> listing_body(ListJob) override {
    return [] { return JobMsg{ListedMsg{}}; };
  }
  void start_extraction(ExtractorApp&, ExtractPrefs) override {}
};

// The time is passed in as plain numbers, so nothing here waits. The read at 0.0 sets the next one
// to 2.0, and the read at 2.0 sets it to 4.0.
TEST(ExtractorWindow, SettingsAreReadOnTheFirstFrameThenEveryTwoSeconds) {
  TempFolder tmp;
  ScopedEnv env;
  // Keeps the settings written here in the temporary folder, apart from the user's own.
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  // Language and sounds are process-wide, so they are set back at the end for the tests that
  // follow.
  const auto language = CURRENT_LANGUAGE.load();
  SharedSettingsFollower follower;
  settings_set("language", "pt-BR");
  settings_set("sounds", "Off");  // only exactly "off" turns them off
  EXPECT_TRUE(follower.follow(0.0));
  EXPECT_EQ(CURRENT_LANGUAGE.load(), 7);
  EXPECT_EQ(SOUNDS_ENABLED.load(), 1);
  settings_set("sounds", "off");
  settings_set("language", "xx");  // unknown: the language stays
  // "off" and "xx" are already in the file, but 1.9 lies before the deadline of 2.0, so the old
  // values must still hold.
  EXPECT_FALSE(follower.follow(1.9));
  EXPECT_EQ(SOUNDS_ENABLED.load(), 1);
  EXPECT_TRUE(follower.follow(2.0));
  EXPECT_EQ(SOUNDS_ENABLED.load(), 0);
  EXPECT_EQ(CURRENT_LANGUAGE.load(), 7);
  EXPECT_FALSE(follower.follow(3.9));
  EXPECT_TRUE(follower.follow(4.0));
  SOUNDS_ENABLED.store(1);
  CURRENT_LANGUAGE.store(language);
}

TEST(ExtractorWindow, NextFrameDeadlinesFollowWhatIsShown) {
  ExtractorApp start;
  EXPECT_DOUBLE_EQ(next_frame_delay(start), 0.033);  // start screen
  ExtractorApp browser;
  // An emplaced view is enough to leave the start screen's fast rate.
  browser.view.emplace();
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.25);
  browser.batch_mode = 1;
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.033);
  browser.batch_mode = 2;
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.033);
  browser.batch_mode = 0;
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.25);
  ExtractorApp sfx;
  // The view is set as well, so the 0.033 can come from the sfx state alone and not from a missing
  // view.
  sfx.view.emplace();
  sfx.sfx.emplace();
  EXPECT_DOUBLE_EQ(next_frame_delay(sfx), 0.033);
  reset_shared_progress();
  // Added to the same sfx app to show that a job outranks it. The body returns at once, but the
  // job still counts because no frame has collected it.
  sfx.job.emplace(JobKind::Opening, "x", [] { return JobMsg{TestedMsg{}}; });
  EXPECT_DOUBLE_EQ(next_frame_delay(sfx), 1.0);
  exit_extractor_app(sfx);
  // The flag is shared by the whole process, so it is cleared for later tests.
  CANCEL_REQUESTED.store(false);
}

TEST(ExtractorWindow, FrameAsksForTheShortestDeadlineAndPaintsTheDialog) {
  TempFolder tmp;
  ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  NullHost host;
  SharedSettingsFollower follower;
  ExtractorApp app;
  toolkit::RecordingContext plain;
  toolkit::RecordingPainter plain_painter;
  update_extractor_window(app, host, follower, plain, plain_painter);
  // The frame asks for both 2.0 and 0.033 seconds; the shorter one must win.
  EXPECT_EQ(plain.shortest_delay(), 0.033);

  app.modal = AboutModal{};
  // A new context and painter record the second frame by itself, so the two call counts can be
  // compared.
  toolkit::RecordingContext with_dialog;
  toolkit::RecordingPainter dialog_painter;
  update_extractor_window(app, host, follower, with_dialog, dialog_painter);
  // The dialog adds the blocking layer and its card to what is painted.
  EXPECT_GT(dialog_painter.calls().size(), plain_painter.calls().size());
}

TEST(ExtractorWindow, IconIsADiscWithAnArrowPointingUp) {
  const auto icon = make_extractor_icon();
  ASSERT_EQ(icon.width, 64u);
  ASSERT_EQ(icon.height, 64u);
  auto px = [&](int column, int row) {
    // Four bytes a pixel, rows from the top: column 32, row 22 starts at byte (22 * 64 + 32) * 4 =
    // 5760.
    const std::uint8_t* p = &icon.pixels[static_cast<std::size_t>(row * 64 + column) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(32, 32), (std::array<int, 4>{234, 244, 255, 255}));
  // The corner lies outside the disc, so its alpha alone matters.
  EXPECT_EQ(px(0, 0)[3], 0);
  EXPECT_EQ(px(32, 22), (std::array<int, 4>{234, 244, 255, 255}));  // the head, above the centre
  EXPECT_EQ(px(32, 58), (std::array<int, 4>{30, 155, 255, 255}));   // the ring below the shaft
  EXPECT_EQ(px(20, 38), (std::array<int, 4>{14, 34, 80, 255}));     // no head below the centre
}

}  // namespace
}  // namespace quobra
