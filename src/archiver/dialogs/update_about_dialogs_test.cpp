/*
 * Drives both dialogs through a harness that draws frames, records each paint call and feeds
 * clicks and keys back. A test sets app->dialog itself, or starts with a switch that opens ABOUT,
 * runs a frame so that the dialog is laid out, then checks the recorded text rectangles or the
 * dialog's kind. Clicks are given as window coordinates, so moving a button in a dialog means
 * changing them here as well.
 */
#include "archiver/dialogs/update_about_dialogs.h"

#include <gtest/gtest.h>

#include "archiver/dialogs/dialog_test_harness.h"
#include "i18n/translate.h"

namespace quobra {
namespace {

using testing_support::DialogHarness;
using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Vec2;

// Matches the whole painted string, so a text that is cut, wrapped into separate calls or
// translated differently gives no box.
std::vector<Rect> text_boxes(const DialogHarness& harness, std::string_view text) {
  std::vector<Rect> boxes;
  for (const auto& call : harness.painted().calls())
    if (call.kind == PaintKind::Text && call.text == text) boxes.push_back(call.rect);
  return boxes;
}

void open_update(DialogHarness& harness, std::string notes) {
  harness.app->dialog = ArchiverDialog{ArchiverDialogKind::Update,
                                       update::UpdateInfo{"1.13.10", "1.14.0", "https://example.org/get", notes, true},
                                       {}, {}};
  harness.frame();
}

TEST(UpdateDialog, NotesStartEightPointsBelowTheVersionParagraph) {
  for (int language : {0, 5}) {
    // The expected text comes from tr() after the switch, so it is in the language that the dialog
    // is drawn in.
    CURRENT_LANGUAGE = static_cast<LanguageIndex>(language);
    DialogHarness harness;
    open_update(harness, "Faster extraction.\nA new skin.");
    const std::string version = tr("You have {}. The download page has the new version.", "1.13.10");
    auto paragraph = text_boxes(harness, version);
    auto notes = text_boxes(harness, "Faster extraction.\nA new skin.");
    ASSERT_EQ(paragraph.size(), 1u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FLOAT_EQ(notes[0].min.y, paragraph[0].max.y + 8) << language;
  }
  CURRENT_LANGUAGE = 0;
}

TEST(UpdateDialog, EmptyNotesShowNoParagraph) {
  auto texts = [](const DialogHarness& harness) {
    std::size_t n = 0;
    for (const auto& call : harness.painted().calls()) n += call.kind == PaintKind::Text;
    return n;
  };
  DialogHarness with_notes, without;
  open_update(with_notes, "Notes");
  open_update(without, "");
  // Exactly one text call fewer: empty notes paint nothing, not an empty paragraph.
  EXPECT_EQ(texts(without) + 1, texts(with_notes));
  // 130 + 108 + 20 + 8 = 266.
  EXPECT_FLOAT_EQ(release_notes_top(130, 20), 266);
}

TEST(UpdateDialog, DownloadClosesEvenWithoutAnOpener) {
  DialogHarness harness;
  harness.world.env.set("PATH", harness.world.folder.path().string());  // no xdg-open anywhere
  open_update(harness, "");
  harness.click({324, 386});
  EXPECT_EQ(harness.app->dialog.kind, ArchiverDialogKind::None);
  EXPECT_FALSE(harness.app->dialog.update) << "the answer goes with the dialog";
  open_update(harness, "");
  // The first click closed the dialog, so it is opened again before Cancel is tried.
  harness.click({164, 386});
  EXPECT_EQ(harness.app->dialog.kind, ArchiverDialogKind::None) << "Cancel";
}

TEST(AboutDialog, ShowsTheVersionAndCloses) {
  DialogHarness harness(testing_support::Switches{{"QUOBRA_GUI_MODAL", "about"}});
  harness.frame();
  EXPECT_EQ(text_boxes(harness, "Version 1.13.10").size(), 1u);
  EXPECT_EQ(text_boxes(harness, "Distributed by Felmora").size(), 1u);
  harness.click({410, 80});  // "about-x"
  EXPECT_EQ(harness.app->dialog.kind, ArchiverDialogKind::None);
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

TEST(UpdateAboutDialogs, EscapeClosesBoth) {
  testing_support::DialogHarness about(testing_support::Switches{{"QUOBRA_GUI_MODAL", "about"}});
  about.frame();
  about.press(toolkit::Key::Escape);
  EXPECT_EQ(about.app->dialog.kind, ArchiverDialogKind::None);

  testing_support::DialogHarness notice;
  // The page address and the notes are empty here; closing by Escape needs neither.
  notice.app->dialog = ArchiverDialog{ArchiverDialogKind::Update, update::UpdateInfo{"1.13.10", "2.0.0", "", "", true}, {}, {}};
  notice.frame();
  notice.press(toolkit::Key::Escape);
  EXPECT_EQ(notice.app->dialog.kind, ArchiverDialogKind::None);
}

}  // namespace
}  // namespace quobra
