// The extractor's frame update on the recording toolkit: when it reads the
// shared settings, when it asks for the next frame, and the icon.
#include "oxtel/app/extractor_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "i18n/translate.h"
#include "oxtel/app/extractor_icon.h"
#include "oxtel/state/ui_scale.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"
#include "util/progress_state.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing::wait_until;

// Lets whole frames run with no sound, desktop or extraction behind them. The overrides do
// nothing, except that listing_body has to return a job body and gives one that answers at once
// with an empty listing.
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

TEST(ExtractorWindow, SettingsAreReadOnTheFirstFrameThenEveryTwoSeconds) {
  TempFolder tmp;
  ScopedEnv env;
  // The settings go to a file in the temporary folder, so the test neither reads nor changes those
  // of the user who runs it.
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  // The language and the sound switch are globals of the whole process; both are put back at the
  // end so that later tests don't depend on this one.
  const auto language = CURRENT_LANGUAGE.load();
  SharedSettingsFollower follower;
  settings_set("language", "pt-BR");
  settings_set("sounds", "Off");  // only exactly "off" turns them off
  EXPECT_TRUE(follower.follow(0.0));
  EXPECT_EQ(CURRENT_LANGUAGE.load(), 7);
  EXPECT_EQ(SOUNDS_ENABLED.load(), 1);
  settings_set("sounds", "off");
  settings_set("language", "xx");  // unknown: the language stays
  // Both new values are already stored, but 1.9 is before the next read, so the old sound state
  // must still stand.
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

// The checks follow the order of the rules in next_frame_delay: a job beats everything, then come
// the screens that need quick frames, and a browser on its own gets what is left.
TEST(ExtractorWindow, NextFrameDeadlinesFollowWhatIsShown) {
  ExtractorApp start;
  EXPECT_DOUBLE_EQ(next_frame_delay(start), 0.033);  // start screen
  ExtractorApp browser;
  browser.view.emplace();
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.25);
  browser.batch_mode = ShellBatchMode::ExtractHere;
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.033);
  browser.batch_mode = ShellBatchMode::ExtractTo;
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.033);
  // This batch mode alone does not make the window extract by itself, so the browser keeps its
  // slow pace.
  browser.batch_mode = ShellBatchMode::Extract;
  EXPECT_DOUBLE_EQ(next_frame_delay(browser), 0.25);
  ExtractorApp sfx;
  // With a view set as well, the delay would be 0.25 if the self-extractor state were not looked
  // at; 0.033 therefore comes from that state and not from a missing view.
  sfx.view.emplace();
  sfx.sfx.emplace();
  EXPECT_DOUBLE_EQ(next_frame_delay(sfx), 0.033);
  reset_shared_progress();
  sfx.job.emplace(JobStart{JobKind::Opening, "x", [] { return JobMsg{TestedMsg{}}; }});
  // The self-extractor state is still set, so this also shows that the job is asked about first.
  // It counts as running until it is taken out of the app, even if its body has returned already.
  EXPECT_DOUBLE_EQ(next_frame_delay(sfx), 1.0);
  exit_extractor_app(sfx);
  // The cancel flag is shared by the whole process; it is cleared so that jobs of later tests
  // don't start out cancelled.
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
  // The frame asks for more than one deadline: 2 s for the next look at the settings and 33 ms for
  // the start screen. The shortest has to win.
  EXPECT_EQ(plain.shortest_delay(), 0.033);

  app.modal = AboutModal{};
  toolkit::RecordingContext with_dialog;
  toolkit::RecordingPainter dialog_painter;
  update_extractor_window(app, host, follower, with_dialog, dialog_painter);
  // The dialog's blocking layer and card are painted on a layer of their own.
  const toolkit::RecordingPainter* layer = with_dialog.foreground_painter("oxtel-modal");
  // Stops the test here when the layer is absent, because the next line reads through the pointer.
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->calls().empty());
}

// With neither a view nor self-extractor state the frame falls through to the start screen;
// setting the state alone is enough to switch screens.
TEST(ExtractorWindow, StartScreenShowsWithoutAnArchiveAndNotForASelfExtractor) {
  TempFolder tmp;
  ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  NullHost host;
  SharedSettingsFollower follower;
  // The drop zone's ring of 48 thin dashes (this test has no fonts for texts).
  auto drew_drop_zone = [](const toolkit::RecordingPainter& painter) {
    // Dashes are recognised by their kind and stroke width only, so other lines of width 2 may be
    // counted too; that is why the test asks for at least 48 and not exactly 48.
    return std::count_if(painter.calls().begin(), painter.calls().end(), [](const toolkit::PaintCall& c) {
             return c.kind == toolkit::PaintKind::Polyline && c.stroke.width == 2;
           }) >= 48;
  };
  ExtractorApp start;
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
  update_extractor_window(start, host, follower, ctx, painter);
  EXPECT_TRUE(drew_drop_zone(painter));

  ExtractorApp sfx;
  sfx.sfx.emplace();
  // A painter of its own, so that dashes recorded for the start screen can't be counted for this
  // one.
  toolkit::RecordingPainter sfx_painter;
  update_extractor_window(sfx, host, follower, ctx, sfx_painter);
  EXPECT_FALSE(drew_drop_zone(sfx_painter));
}

// Goes through three states with one app: popup held back by a dialog, popup drawn once the dialog
// is gone, popup closed by Escape. The open flag has to survive the first state for the second to
// work.
TEST(ExtractorWindow, LanguagePopupOpensOverTheStartScreenAndWaitsForTheDialog) {
  TempFolder tmp;
  ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  NullHost host;
  SharedSettingsFollower follower;
  ExtractorApp app;
  app.language_menu_open = true;
  app.modal = AboutModal{};
  toolkit::RecordingContext behind_dialog;
  toolkit::RecordingPainter painter;
  update_extractor_window(app, host, follower, behind_dialog, painter);
  EXPECT_EQ(behind_dialog.foreground_painter("language-popup"), nullptr);
  EXPECT_TRUE(app.language_menu_open);  // back once the dialog is gone

  app.modal = NoModal{};
  toolkit::RecordingContext shown;
  update_extractor_window(app, host, follower, shown, painter);
  EXPECT_NE(shown.foreground_painter("language-popup"), nullptr);
  toolkit::FrameInput escape;
  escape.keys.push_back({.key = toolkit::Key::Escape, .modifiers = {}, .repeat = false});
  // No dialog is open now, so the frame does not consume Escape before the popup is reached, and
  // the popup can close on it.
  shown.begin_frame(escape);
  update_extractor_window(app, host, follower, shown, painter);
  EXPECT_FALSE(app.language_menu_open);
}

// Each probe is a pixel that only one rule can explain. A pixel's offset is its index + 0.5 - 32,
// so column 32, row 22 lies at (0.5, -9.5): inside the head, where the half-width is 2.5, and
// above the shaft, which starts at -6.
TEST(ExtractorWindow, IconIsADiscWithAnArrowPointingUp) {
  const auto icon = make_extractor_icon();
  ASSERT_EQ(icon.width, 64u);
  ASSERT_EQ(icon.height, 64u);
  auto px = [&](int column, int row) {
    const std::uint8_t* p = &icon.pixels[static_cast<std::size_t>(row * 64 + column) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(32, 32), (std::array<int, 4>{234, 244, 255, 255}));
  EXPECT_EQ(px(0, 0)[3], 0);
  EXPECT_EQ(px(32, 22), (std::array<int, 4>{234, 244, 255, 255}));  // the head, above the centre
  EXPECT_EQ(px(32, 58), (std::array<int, 4>{30, 155, 255, 255}));   // the ring below the shaft
  // This is the offset (-11.5, 6.5). Without the head's lower limit at y = 0 the half-width here
  // would be 18.5 and the pixel would take the arrow's colour.
  EXPECT_EQ(px(20, 38), (std::array<int, 4>{14, 34, 80, 255}));     // no head below the centre
}

using toolkit::WindowCommand;
using toolkit::WindowCommandKind;

// The commands of one change of size, in the order they must be sent; the tests compare whole
// lists, so a changed order fails too. The move is not included, because it is sent only when the
// window's rectangle is known.
std::vector<WindowCommand> layout_commands(bool resizable, toolkit::Vec2 minimum, toolkit::Vec2 inner) {
  return {{WindowCommandKind::SetMaximised, {}, false},
          {WindowCommandKind::SetResizable, {}, resizable},
          {WindowCommandKind::SetMinInnerSize, minimum},
          {WindowCommandKind::SetInnerSize, inner}};
}

// The compact window is 500 × 560 at (710, 260), so its centre is (960, 540). Growing to 1120 ×
// 720 about that point gives 960 - 560 = 400 and 540 - 360 = 180, and shrinking from there leads
// back to (710, 260).
TEST(ExtractorWindow, ScaleGrowsAboutTheCentreAndShrinksBack) {
  toolkit::RecordingContext ctx;
  ctx.script_monitor_size(toolkit::Vec2{1920, 1080});
  ctx.script_outer_rect(toolkit::Rect{{710, 260}, {1210, 820}});
  ScaleMemo memo;
  update_ui_scale(memo, ctx, false);
  EXPECT_TRUE(ctx.window_commands().empty());  // as created: nothing to send

  update_ui_scale(memo, ctx, true);
  auto grown = layout_commands(true, {880, 560}, {1120, 720});
  grown.push_back({WindowCommandKind::SetOuterPosition, {400, 180}});
  EXPECT_EQ(ctx.window_commands(), grown);
  ctx.clear_window_commands();
  // The memo holds what was sent last, so asking for the same size again must send nothing;
  // otherwise a call in each frame would keep undoing the user's own resizing.
  update_ui_scale(memo, ctx, true);
  EXPECT_TRUE(ctx.window_commands().empty());

  ctx.script_outer_rect(toolkit::Rect{{400, 180}, {1520, 900}});
  update_ui_scale(memo, ctx, false);
  auto shrunk = layout_commands(false, {500, 560}, {500, 560});
  shrunk.push_back({WindowCommandKind::SetOuterPosition, {710, 260}});
  EXPECT_EQ(ctx.window_commands(), shrunk);

  // A monitor smaller than 1160 × 780 gives a smaller large window; without
  // a known rectangle the window is not moved.
  toolkit::RecordingContext small;
  small.script_monitor_size(toolkit::Vec2{1000, 700});
  ScaleMemo fresh;
  update_ui_scale(fresh, small, true);
  // The large window leaves 40 points of the monitor's width and 60 of its height free: 1000 - 40
  // = 960 and 700 - 60 = 640. The minimum size stays as it was, and the list ends without a move.
  EXPECT_EQ(small.window_commands(), layout_commands(true, {880, 560}, {960, 640}));
}

TEST(ExtractorWindow, ZoomIsLoweredToFitASmallMonitorOnly) {
  toolkit::RecordingContext ctx;
  ctx.set_zoom_factor(2);
  ctx.begin_frame(toolkit::PointerInput{});
  // Drops whatever the set-up itself has sent, so that the first command looked at below comes
  // from update_ui_scale.
  ctx.clear_window_commands();
  ctx.script_monitor_size(toolkit::Vec2{683, 384});  // 1366 × 768 pixels at zoom 2
  ScaleMemo memo;
  update_ui_scale(memo, ctx, false);
  ASSERT_FALSE(ctx.window_commands().empty());
  EXPECT_EQ(ctx.window_commands()[0].kind, WindowCommandKind::SetZoom);
  // The height is the tighter side: 768 pixels over the compact window's 560 points allow at most
  // about 1.37, while 1366 over 500 would allow 2.73. The expected zoom lies just under the
  // smaller of the two.
  EXPECT_NEAR(ctx.window_commands()[0].value.x, 1.352f, 0.001f);

  // A fit below 0.5 changes nothing, nor does a zoom of 1.
  toolkit::RecordingContext tiny;
  tiny.set_zoom_factor(2);
  tiny.begin_frame(toolkit::PointerInput{});
  tiny.clear_window_commands();
  // At zoom 2 this is 200 × 200 pixels, and 200 / 560 is about 0.36, under the 0.5 limit. Only
  // zoom commands are ruled out below; others may still be sent.
  tiny.script_monitor_size(toolkit::Vec2{100, 100});
  ScaleMemo memo2;
  update_ui_scale(memo2, tiny, false);
  EXPECT_TRUE(std::ranges::none_of(tiny.window_commands(),
                                   [](const WindowCommand& c) { return c.kind == WindowCommandKind::SetZoom; }));
  toolkit::RecordingContext unzoomed;
  // Here the fit would be about 384 / 560 = 0.69, which is above 0.5, so it is the zoom of 1 and
  // not the lower limit that keeps the window as it is.
  unzoomed.script_monitor_size(toolkit::Vec2{683, 384});
  ScaleMemo memo3;
  update_ui_scale(memo3, unzoomed, false);
  EXPECT_TRUE(unzoomed.window_commands().empty());
}

// Keeps the sounds in the order they were asked for, so a test can tell one sound from a sound
// repeated in each frame.
class CountingHost : public NullHost {
 public:
  void play_sound(UiSound sound) override { sounds.push_back(sound); }
  std::vector<UiSound> sounds;
};

// One app and one context go through all the frames, because the checks are about what carries
// over from one frame to the next: the hover state, the open dialog and the keys.
TEST(ExtractorWindow, FrameTakesHoverDropsAndTheDialogsKeys) {
  TempFolder tmp;
  ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  CountingHost host;
  SharedSettingsFollower follower;
  ExtractorApp app;
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
  auto frame = [&](toolkit::FrameInput input) {
    ctx.begin_frame(input);
    update_extractor_window(app, host, follower, ctx, painter);
  };
  toolkit::FrameInput hovering;
  hovering.file_hover = toolkit::FileHover{{"/x/a.qob"}, {100, 100}};
  frame(hovering);
  // The second frame with the same hover must stay silent: the sound belongs to the files'
  // arrival, and the count below covers all three frames.
  frame(hovering);
  toolkit::FrameInput dropped;
  dropped.dropped_files = {(tmp.path() / "notes.txt").string()};
  // The dropped file really exists but holds plain text, so the drop ends in a message instead of
  // an opened archive.
  std::ofstream(dropped.dropped_files[0]) << "text";
  frame(dropped);
  EXPECT_EQ(std::ranges::count(host.sounds, UiSound::Hover), 1);
  ASSERT_TRUE(std::holds_alternative<MessageModal>(app.modal));

  toolkit::FrameInput enter;
  enter.keys.push_back({toolkit::Key::Enter, {}});
  frame(enter);
  EXPECT_TRUE(std::holds_alternative<NoModal>(app.modal));
  // One more frame is needed before looking at the layers. The frame that took Enter had already
  // begun the dialog's layer before the dialog closed, so only the next one is drawn without it.
  frame(toolkit::FrameInput{});
  EXPECT_EQ(ctx.foreground_order(), std::vector<std::string>{});  // no dialog, no layer

  app.modal = AboutModal{};
  frame(toolkit::FrameInput{});
  EXPECT_EQ(ctx.foreground_order(), std::vector<std::string>{"oxtel-modal"});
  toolkit::FrameInput escape;
  escape.keys.push_back({toolkit::Key::Escape, {}});
  frame(escape);
  EXPECT_TRUE(std::holds_alternative<NoModal>(app.modal));
  // The frame consumes Escape before it runs the dialog, so whatever looks at the key later in the
  // same frame no longer finds it pressed.
  EXPECT_FALSE(ctx.key_pressed(toolkit::Key::Escape));  // the dialog took it
}

// The settings follow-up: a language or skin set in the environment wins
// over the file, and a change asks for the next frame at once.
TEST(ExtractorWindow, EnvironmentLanguageWinsAndAChangeAsksForAFrameAtOnce) {
  TempFolder tmp;
  ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  settings_set("language", "fr");
  NullHost host;
  struct Case {
    bool language_fixed;
    LanguageIndex shown;
    // When followed, "fr" becomes language 5 and the change asks for a delay of 0. When fixed, 4
    // stays and only the start screen's 33 ms remains.
    double delay;
  } cases[] = {{true, 4, 0.033}, {false, 5, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language_fixed);
    // Set anew for each case: had the language been left at 5 by an earlier one, "fr" would be no
    // change and no immediate frame would be asked for.
    CURRENT_LANGUAGE.store(4);  // Arabic, as QUOBRA_GUI_LANG=ar chose it
    SharedSettingsFollower follower;
    follower.language_fixed = c.language_fixed;
    ExtractorApp app;
    toolkit::RecordingContext ctx;
    toolkit::RecordingPainter painter;
    update_extractor_window(app, host, follower, ctx, painter);
    EXPECT_EQ(CURRENT_LANGUAGE.load(), c.shown);
    EXPECT_EQ(ctx.shortest_delay(), c.delay);
    // Read again two seconds later, nothing has changed: no frame at once.
    toolkit::RecordingContext later;
    // Past the 2.0 set by the first read, so the settings really are read again and the longer
    // delay does not come from a skipped read.
    later.set_input_time(2.5);
    update_extractor_window(app, host, follower, later, painter);
    EXPECT_EQ(later.shortest_delay(), 0.033);
  }
  CURRENT_LANGUAGE.store(0);
  env.set("QUOBRA_GUI_LANG", "");  // present, even empty
  EXPECT_TRUE(read_launch_switches().language_fixed);
  env.unset("QUOBRA_GUI_LANG");
  EXPECT_FALSE(read_launch_switches().language_fixed);
}

// The SKINS dialog waits, like the language popup, while a dialog is open or
// a job's card covers the window.
TEST(ExtractorWindow, SkinsDialogIsNeverDrawnOverADialogOrAJob) {
  TempFolder tmp;
  ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  NullHost host;
  SharedSettingsFollower follower;
  ExtractorApp app;
  app.skin_menu.open = true;
  // Each call records into a fresh context, so a layer it finds was drawn in that very frame.
  auto drawn = [&] {
    toolkit::RecordingContext ctx;
    toolkit::RecordingPainter painter;
    update_extractor_window(app, host, follower, ctx, painter);
    return ctx.foreground_painter("skin-dialog") != nullptr;
  };
  app.modal = AboutModal{};
  EXPECT_FALSE(drawn());
  app.modal = NoModal{};
  reset_shared_progress();
  // Holds the job's body back until the frame has been drawn. A job that ended earlier could be
  // collected by that frame, and the skins dialog would then be free to appear.
  std::promise<void> release;
  app.job.emplace(JobStart{JobKind::Testing, "x", [wait = release.get_future().share()] {
                             wait.wait();
                             return JobMsg{TestedMsg{}};
                           }});
  EXPECT_FALSE(drawn());
  // Has to come before the join, which would otherwise wait for ever on a body that is still
  // blocked.
  release.set_value();
  (void)app.job->join();
  app.job.reset();
  EXPECT_TRUE(drawn());
  EXPECT_TRUE(app.skin_menu.open);  // kept open meanwhile
}

// The frame that collects a listing grows the window and lays the browser
// out at the new size at once, not in the old 500 × 560 area.
TEST(ExtractorWindow, FirstFrameAfterAListingIsLaidOutAtTheSizeTheWindowGrowsTo) {
  TempFolder tmp;
  ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  NullHost host;
  SharedSettingsFollower follower;
  ExtractorApp app;
  Listing listing;
  for (const char* name : {"docs/a.txt", "b.txt"}) listing.rows.push_back({name, "", 10, 1700000000, 0644, 1, false});
  app.open_request = OpenRequest{(tmp.path() / "a.qob").string(), std::nullopt};
  reset_shared_progress();
  app.job.emplace(JobStart{JobKind::Opening, "a.qob", [listing] { return JobMsg{ListedMsg{listing}}; }});
  // The single frame below has to find the job finished; otherwise it would draw without a view
  // and the test would depend on the speed of the worker.
  ASSERT_TRUE(wait_until([&] { return app.job->finished(); })) << "the listing did not finish";
  toolkit::RecordingContext ctx;
  ctx.script_monitor_size(toolkit::Vec2{1920, 1080});
  ctx.script_outer_rect(toolkit::Rect{{710, 260}, {1210, 820}});  // still compact
  toolkit::RecordingPainter painter;
  update_extractor_window(app, host, follower, ctx, painter);
  ASSERT_TRUE(app.view);
  // The browser's outline runs around the 1,120 × 720 window, a point in.
  const auto outline = std::ranges::find_if(painter.calls(), [](const toolkit::PaintCall& c) {
    return c.kind == toolkit::PaintKind::StrokeRoundedRect && c.rect.min == toolkit::Vec2{1, 1};
  });
  ASSERT_NE(outline, painter.calls().end());
  // One point inside 1120 × 720 on the far sides as well. A layout still using the compact area
  // would end near (499, 559) instead.
  EXPECT_EQ(outline->rect.max, (toolkit::Vec2{1119, 719}));
  exit_extractor_app(app);
}

}  // namespace
}  // namespace quobra
