/*
 * Tests the dialog host through whole window frames on a recording toolkit, reading back the paint
 * calls, the dialog kind and the job slot. Most cases open the About dialog with a switch, then
 * check the backdrop, which layer gets the pointer, or closing. The last two call
 * hand_finished_output directly and need real files on disk, since the size is read from there.
 */
#include "archiver/dialogs/dialog_host.h"

#include <gtest/gtest.h>

#include <fstream>

#include "archiver/dialogs/dialog_test_harness.h"
#include "i18n/translate.h"
#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {
namespace {

using testing_support::DialogHarness;
using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Vec2;

// The rectangle the backdrop must match exactly; the tests use it to tell the backdrop from other
// rounded fills.
constexpr Rect kCard{{1, 1}, {499, 559}};

// 22 × 0.25 = 5.5 gives 6, and 22 × 10/14 ≈ 15.7 gives 16. 22 × 12 = 264 is held to 255, while
// negative and NaN scales give 0.
TEST(DialogHost, BackdropCornerRoundsHalvesAwayFromZero) {
  struct Case {
    float scale;
    std::uint8_t radius;
  } cases[] = {{0, 0}, {0.25f, 6}, {10.0f / 14.0f, 16}, {1, 22}, {12, 255}, {-1, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(backdrop_radius(c.scale), c.radius) << c.scale;
}

TEST(DialogHost, DarkensTheCardOnTheDefaultSkin) {
  DialogHarness harness(testing_support::Switches{{"QUOBRA_GUI_MODAL", "about"}});
  harness.frame();
  const skin::Palette palette = skin::current_palette();
  ASSERT_EQ(palette.shade_deep, (skin::Rgba8{0x01, 0x04, 0x0E, 0xFF})) << "the default skin's shade-deep";
  bool found = false;
  for (const auto& call : harness.painted().calls()) {
    if (call.kind != PaintKind::FillRoundedRect || call.rect != kCard) continue;
    found = true;
    // The expected colour is shade-deep scaled by its alpha: 4 × 205/255 ≈ 3.2 gives 3, and 14 ×
    // 205/255 ≈ 11.3 gives 11.
    EXPECT_EQ(call.colour, (toolkit::Rgba8{1, 3, 11, 205}));
    EXPECT_EQ(call.radius, backdrop_radius(palette.radius_scale));
  }
  EXPECT_TRUE(found) << "no backdrop over the card";
}

// Runs the same gestures with and without a dialog. The open run alone could pass because a click
// missed its target; the closed run proves that the points are live.
TEST(DialogHost, MainWindowTakesNoClickOrDragUnderADialog) {
  for (bool dialog_open : {false, true}) {
    DialogHarness harness(dialog_open ? testing_support::Switches{{"QUOBRA_GUI_MODAL", "about"}}
                                      : testing_support::Switches{});
    harness.frame();
    std::optional<Vec2> legal_pill;
    // The pill is located by its painted text, which the main window still draws beneath the
    // dialog.
    for (const auto& call : harness.main_painted().calls())
      if (call.kind == PaintKind::Text && call.text == "§ Legal") legal_pill = call.rect.centre();
    ASSERT_TRUE(legal_pill);
    harness.click(*legal_pill);
    EXPECT_EQ(harness.app->dialog.kind, dialog_open ? ArchiverDialogKind::About : ArchiverDialogKind::Legal)
        << dialog_open;
    // In the closed run the click has just opened Legal, which would block the drag below, so the
    // kind is set back.
    harness.app->dialog.kind = dialog_open ? ArchiverDialogKind::About : ArchiverDialogKind::None;
    // The top band moves the window when nothing covers it.
    harness.hover({100, 60});
    toolkit::PointerInput press;
    press.position = Vec2{100, 60};
    press.primary_down = press.primary_pressed = true;
    press.press_origin = Vec2{100, 60};
    harness.frame(press);
    EXPECT_EQ(harness.port.system_moves, 0) << "a press alone moves nothing";
    // The drag keeps the press origin and the held button, and only moves the pointer 20 points to
    // the right.
    toolkit::PointerInput drag = press;
    drag.position = Vec2{120, 60};
    drag.primary_pressed = false;
    drag.primary_drag_began = true;
    harness.frame(drag);
    EXPECT_EQ(harness.port.system_moves, dialog_open ? 0 : 1) << dialog_open;
  }
}

TEST(DialogHost, TheDialogsOwnControlsWork) {
  DialogHarness harness(testing_support::Switches{{"QUOBRA_GUI_MODAL", "about"}});
  // A fixed point inside the close button; it has to follow any change to the About panel's
  // layout.
  harness.click({331, 458});  // "about-close"
  EXPECT_EQ(harness.app->dialog.kind, ArchiverDialogKind::None);
  // The frame that took the click had already painted the backdrop, so its absence can only be
  // checked one frame later.
  harness.frame();
  for (const auto& call : harness.painted().calls())
    EXPECT_FALSE(call.kind == PaintKind::FillRoundedRect && call.rect == kCard) << "the backdrop went with the dialog";
}

TEST(DialogHost, FinishedOutputBecomesDoneWithItsSizeOnDisk) {
  DialogHarness harness;
  const auto file = harness.world.folder.path() / "made.qob";
  std::ofstream(file, std::ios::binary) << "12345";
  hand_finished_output(*harness.app, {file, 900});
  EXPECT_EQ(harness.app->job.state, CompressJob::State::Done);
  EXPECT_EQ(harness.app->job.output, file);
  EXPECT_EQ(harness.app->job.input_bytes, 900u);
  EXPECT_EQ(harness.app->job.archive_bytes, 5u);
  EXPECT_EQ(harness.app->job.seconds, 0);
  EXPECT_FALSE(harness.app->job.skipped);

  // No file was written under this name, so reading its size fails, yet the job still becomes
  // Done.
  hand_finished_output(*harness.app, {harness.world.folder.path() / "gone.qob", 7});
  EXPECT_EQ(harness.app->job.state, CompressJob::State::Done);
  EXPECT_EQ(harness.app->job.archive_bytes, 0u) << "an unreadable output counts 0 bytes";
}

TEST(DialogHost, ARunningCompressionKeepsItsSlotUntilItEnds) {
  DialogHarness harness;
  const auto file = harness.world.folder.path() / "package.qob";
  std::ofstream(file, std::ios::binary) << "abc";
  // Only the state is set and no worker exists, so the test decides when the compression ends.
  harness.app->job.state = CompressJob::State::Running;
  hand_finished_output(*harness.app, {file, 10});
  harness.frame();
  EXPECT_EQ(harness.app->job.state, CompressJob::State::Running) << "the compression is neither detached nor dropped";
  // Ending the compression, even as a failure, frees the slot; the next frame then replaces that
  // failure with the waiting output.
  harness.app->job = CompressJob::failed("Cancelled.");
  harness.frame();
  EXPECT_EQ(harness.app->job.state, CompressJob::State::Done);
  EXPECT_EQ(harness.app->job.output, file);
  EXPECT_EQ(harness.app->job.archive_bytes, 3u);
  EXPECT_FALSE(harness.app->waiting_output);
}

}  // namespace
}  // namespace quobra
