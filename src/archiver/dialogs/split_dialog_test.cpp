/*
 * Checks the size rules and Save's decisions as plain functions, then the same rules through a
 * window driven by a harness. The first group builds states by hand or with open_split_dialog and
 * needs no frame. The window group draws a frame, finds a control by its painted text or a fixed
 * point, clicks it, and compares the dialog state, the app's options and the stored settings.
 * Sizes are compared in bytes, so a change in rounding shows up here.
 */
#include "archiver/dialogs/split_dialog.h"

#include <gtest/gtest.h>

#include <limits>

#include "archiver/dialogs/dialog_test_harness.h"
#include "settings/settings_file.h"

namespace quobra {
namespace {

// Builds a state directly, so a test can have combinations open_split_dialog does not produce,
// such as GB as the unit or a preset that disagrees with the text.
std::unique_ptr<SplitDialogState> state_with(std::string text, bool unit_gb = false, std::int64_t preset = -1,
                                             bool sfx = false) {
  auto state = std::make_unique<SplitDialogState>();
  state->size_text = std::move(text);
  state->unit_gb = unit_gb;
  state->chosen_preset = preset;
  state->sfx_on = sfx;
  return state;
}

// Covers both decimal marks, signs, exponents, blanks and the two size limits. The limit rows work
// out exactly in a double: 8,589,934,592 is 2^33, and times 2^30 that is 2^63, while one GB more
// is above kLargestVolume.
TEST(SplitSize, TextsGiveBytesOrRefusal) {
  using Kind = VolumeSizeReading::Kind;
  struct Case {
    const char* text;
    bool gb;
    Kind kind;
    std::uint64_t bytes;
  } cases[] = {
      {"1,5", true, Kind::Size, 1'610'612'736},
      {"1.5", true, Kind::Size, 1'610'612'736},
      {" 700 ", false, Kind::Size, 734'003'200},
      {"0.01", false, Kind::Size, 65'536},  // 10,485 bytes raised to the smallest volume
      {"+2", false, Kind::Size, 2 * kMegabyte},
      {"1e3", false, Kind::Size, 1000 * kMegabyte},
      {"8589934592", true, Kind::Size, 1ull << 63},  // exactly the largest size kept across a restart
      {"8589934593", true, Kind::Invalid, 0},        // beyond it: forgotten at the next start, so refused
      {"1e300", false, Kind::Invalid, 0},
      {"0", false, Kind::Invalid, 0},
      {"-5", false, Kind::Invalid, 0},
      {"abc", false, Kind::Invalid, 0},
      {"inf", false, Kind::Invalid, 0},
      {"NaN", false, Kind::Invalid, 0},
      {"0x10", false, Kind::Invalid, 0},
      {"7 00", false, Kind::Invalid, 0},
      {"--1", false, Kind::Invalid, 0},
      {"", false, Kind::Off, 0},
      {" \t ", true, Kind::Off, 0},
  };
  for (const auto& c : cases) {
    VolumeSizeReading got = read_volume_size(c.text, c.gb);
    EXPECT_EQ(got.kind, c.kind) << '"' << c.text << '"';
    // Checked for refusals and blanks as well: both must carry 0 bytes, not a half-read number.
    EXPECT_EQ(got.bytes, c.bytes) << '"' << c.text << '"';
  }
}

// The list mixes whole megabytes, sizes one byte past a whole megabyte and both limits. One byte
// past is the hard case: 1,048,577 bytes needs six decimals, "1.000001".
TEST(SplitSize, EverySavedSizeReopensAsTheSameBytes) {
  const std::uint64_t sizes[] = {65'536, 100 * kMegabyte, 734'003'200, 1'610'612'736, 1'048'577, 123'456'789,
                                 751'619'276'800, (1ull << 40) + 1, 1ull << 63};
  for (std::uint64_t size : sizes) {
    std::string text = volume_size_text(size);
    VolumeSizeReading back = read_volume_size(text, false);
    EXPECT_EQ(back.kind, VolumeSizeReading::Kind::Size) << size << " as " << text;
    EXPECT_EQ(back.bytes, size) << size << " as " << text;
  }
  EXPECT_EQ(volume_size_text(734'003'200), "700");
  EXPECT_EQ(volume_size_text(65'536), "0.0625");
}

// Follows a size from typing to saving to reopening. For "2.3" the product 2,411,724.8 is cut to
// 2,411,724 bytes, whose exact value lies just under 2.3 MB, yet the box must show "2.3" again and
// not a long row of digits.
TEST(SplitSize, AReopenedSizeShowsTheShortestTextThatSavesItAgain) {
  struct Case {
    const char* typed;
    bool gb;
    const char* shown;  // in MB
  } cases[] = {
      {"0.1", false, "0.1"},            // 104,857 bytes, 0.0999994… MB
      {"2.3", false, "2.3"},
      {"1234.567", false, "1234.567"},
      {"0,75", false, "0.75"},
      {"0.3", true, "307.2"},           // 322,122,547 bytes, 307.1999998… MB
      {"0.01", false, "0.0625"},        // raised to the smallest volume
      {"700.0000001", false, "700"},    // the same whole bytes
      {"1e-1", false, "0.1"},
  };
  for (const auto& c : cases) {
    VolumeSizeReading saved = read_volume_size(c.typed, c.gb);
    // Stops the test here, because the bytes of a refused text would make the next two comparisons
    // meaningless.
    ASSERT_EQ(saved.kind, VolumeSizeReading::Kind::Size) << c.typed;
    EXPECT_EQ(open_split_dialog(true, saved.bytes, false)->size_text, c.shown) << c.typed;
    // The expected text is read back too, so a wrong entry in the table cannot pass by matching a
    // wrong result.
    EXPECT_EQ(read_volume_size(c.shown, false).bytes, saved.bytes) << c.typed;
  }
}

// The first case passes a size that equals a preset with splitting off: the box must be blank and
// no preset chosen, while the self-extractor option is still carried over.
TEST(SplitDialog, OpensFromTheWindowOptions) {
  auto off = open_split_dialog(false, 734'003'200, true);
  EXPECT_EQ(off->size_text, "");
  EXPECT_EQ(off->chosen_preset, -1);
  EXPECT_TRUE(off->sfx_on);
  EXPECT_TRUE(split_chip_lit(*off, -1));

  auto seven = open_split_dialog(true, 734'003'200, false);
  EXPECT_EQ(seven->size_text, "700");
  EXPECT_EQ(seven->chosen_preset, 1);
  EXPECT_FALSE(seven->unit_gb);
  EXPECT_FALSE(seven->message);
  EXPECT_TRUE(split_chip_lit(*seven, 1));
  EXPECT_FALSE(split_chip_lit(*seven, -1));

  auto small = open_split_dialog(true, 65'536, false);
  EXPECT_EQ(small->size_text, "0.0625");
  EXPECT_EQ(small->chosen_preset, -1);
}

// Each row asks about one chip. The rows around 4700 pin the tolerance, which is strictly less
// than half a megabyte, and the one with preset 1 pins that a chosen chip comes before the text
// and the unit.
TEST(SplitDialog, LitChips) {
  struct Case {
    const char* text;
    bool gb;
    std::int64_t preset;
    int chip;
    bool lit;
  } cases[] = {
      {"4700", false, -1, 4, true},    // typed, no chip clicked
      {"4700.4", false, -1, 4, true},
      {"4700.5", false, -1, 4, false},
      {"4700", true, -1, 4, false},    // GB: the number is not the preset's MB
      {"700", true, 1, 1, true},       // the chosen chip wins over the unit
      {"4700,0", false, -1, 4, false}, // the plain parse takes no comma
      {"  ", false, -1, -1, true},
      {"1", false, -1, -1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split_chip_lit(*state_with(c.text, c.gb, c.preset), c.chip), c.lit) << c.text << " " << c.chip;
}

TEST(SplitDialog, SaveDecisions) {
  SplitSaveDecision off = decide_split_save(*state_with(""), true);
  EXPECT_FALSE(off.refused);
  EXPECT_FALSE(off.split_on);
  EXPECT_FALSE(off.volume_size) << "Off keeps the volume size";

  // The preset is "700 MB" but the unit is GB: the saved size follows the text and the unit, 700 *
  // 2^30 bytes, and the lit chip has no say.
  SplitSaveDecision gb = decide_split_save(*state_with("700", true, 1), true);
  EXPECT_TRUE(gb.split_on);
  EXPECT_EQ(gb.volume_size, 751'619'276'800u);

  for (const char* bad : {"0", "-5", "abc", "inf", "NaN"}) {
    SplitSaveDecision refused = decide_split_save(*state_with(bad), true);
    // The messages are compared as the English text handed to tr, so these checks need the
    // untranslated strings.
    EXPECT_EQ(refused.refused, "Enter the size of a volume, or click Off.") << bad;
  }

  // The extractor is checked even when no volumes are wanted.
  for (const char* size : {"", "700"}) {
    SplitSaveDecision no_extractor = decide_split_save(*state_with(size, false, -1, true), false);
    EXPECT_EQ(no_extractor.refused, "Oxtel must be next to quobra to make a .exe archive.") << size;
  }
  SplitSaveDecision sfx = decide_split_save(*state_with("", false, -1, true), true);
  EXPECT_FALSE(sfx.refused);
  EXPECT_TRUE(sfx.sfx_on);
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

using testing_support::DialogHarness;

// The centre of the Save button. The panel is 420 wide around x = 250, so its right edge is 460
// and the button runs from 262 to 432, with 347 in the middle; 464 is 42 above the bottom edge.
// Moving the button or resizing the panel means changing this point.
constexpr toolkit::Vec2 kSave{347, 464};

struct SplitHarness {
  DialogHarness harness{testing_support::Switches{{"QUOBRA_GUI_MODAL", "split"}}};
  // Valid while the split dialog is open. The cast to a reference throws if the state belongs to
  // another dialog.
  SplitDialogState& state() { return dynamic_cast<SplitDialogState&>(*harness.app->dialog_state); }
  // Gives the centre of the first painted text that matches exactly, or nothing. A frame must have
  // been drawn before, and the text must be the label as painted.
  std::optional<toolkit::Vec2> where(std::string_view text) {
    for (const auto& call : harness.painted().calls())
      if (call.kind == toolkit::PaintKind::Text && call.text == text) return call.rect.centre();
    return std::nullopt;
  }
};

TEST(SplitDialogWindow, OffStoresZeroAndKeepsTheVolumeSize) {
  SplitHarness h;
  // A size that differs from the dialog's 700 MB, so that a Save which wrongly overwrote it would
  // show at the end.
  h.harness.app->volume_size = 5 * kMegabyte;
  h.harness.frame();
  // The start-up switch opens the dialog as a first opening: "700", its preset.
  EXPECT_EQ(h.state().size_text, "700");
  EXPECT_EQ(h.state().chosen_preset, 1);
  auto off = h.where("Off");
  ASSERT_TRUE(off);
  h.harness.click(*off);
  EXPECT_EQ(h.state().size_text, "");
  h.harness.click(kSave);
  EXPECT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::None);
  EXPECT_EQ(settings_get("split"), "0");
  EXPECT_EQ(settings_get("sfx"), "0");
  EXPECT_FALSE(h.harness.app->split_on);
  EXPECT_EQ(h.harness.app->volume_size, 5 * kMegabyte);
}

// The unit is switched after the preset is clicked. The other order would end in MB, because
// clicking a preset sets the unit back.
TEST(SplitDialogWindow, ChosenChipThenGigabytes) {
  SplitHarness h;
  h.harness.frame();
  auto chip = h.where("700 MB");
  ASSERT_TRUE(chip);
  h.harness.click(*chip);
  EXPECT_EQ(h.state().size_text, "700");
  auto gb = h.where("GB");
  ASSERT_TRUE(gb);
  h.harness.click(*gb);
  EXPECT_TRUE(h.state().unit_gb);
  EXPECT_TRUE(split_chip_lit(h.state(), 1)) << "the chosen chip stays lit";
  h.harness.click(kSave);
  EXPECT_EQ(settings_get("split"), "751619276800");
  EXPECT_TRUE(h.harness.app->split_on);
  EXPECT_EQ(h.harness.app->volume_size, 751'619'276'800u);
}

TEST(SplitDialogWindow, ParagraphsStandCentredOnThePanel) {
  SplitHarness h;
  h.harness.frame();
  int paragraphs = 0;
  for (const auto& call : h.harness.painted().calls()) {
    // The paragraphs are recognised by their font size, 12.5, which draw_split_dialog uses for
    // both of them. Another size there must be changed here too.
    if (call.kind != toolkit::PaintKind::Text || call.font.size != 12.5f) continue;
    ++paragraphs;
    // The panel is centred on the 498-point card that starts 1 point in.
    EXPECT_NEAR(call.rect.centre().x, 250, 0.5f) << call.text;
    // The panel's left edge is 250 - 210 = 40, and the margin of 28 puts the text at 68 or further
    // right.
    EXPECT_GE(call.rect.min.x, 250 - 210 + 28 - 0.5f) << call.text;
  }
  // Without this the test would pass when no paragraph was found at all.
  EXPECT_GE(paragraphs, 2);
}

// Sets the state directly instead of clicking the switch, then saves twice for the two refusals.
// The second message must replace the first, and neither attempt may touch the settings or the
// app.
TEST(SplitDialogWindow, RefusedSaveKeepsTheDialogAndTheOptions) {
  // The test program has no extractor beside it.
  SplitHarness h;
  h.harness.frame();
  h.state().sfx_on = true;
  h.harness.click(kSave);
  // Must hold before state() is used again, since that needs the dialog to be open.
  ASSERT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::Split);
  EXPECT_EQ(h.state().message, "Oxtel must be next to quobra to make a .exe archive.");
  h.state().sfx_on = false;
  h.state().size_text = "abc";
  h.harness.click(kSave);
  EXPECT_EQ(h.state().message, "Enter the size of a volume, or click Off.");
  EXPECT_FALSE(settings_get("split"));
  EXPECT_FALSE(h.harness.app->sfx_on);
  h.harness.press(toolkit::Key::Escape);
  EXPECT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::None);
  EXPECT_FALSE(settings_get("split")) << "Escape stores nothing";
}

}  // namespace
}  // namespace quobra
