/*
 * Drives the dialog in a test window with real clicks at fixed points, then compares three places
 * a save reaches: the file, the setting and the window's options. Text is put straight into the
 * dialog's state instead of being typed. Each harness is a new window, so no case sees what
 * another stored. The state object exists only while the dialog is open, so after a save or a
 * cancel the checks read the window and the disk instead.
 */
#include "archiver/dialogs/legal_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "archiver/dialogs/dialog_test_harness.h"
#include "i18n/translate.h"
#include "legal/legal_statement.h"
#include "settings/settings_file.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::DialogHarness;
using toolkit::PaintKind;
using toolkit::Vec2;

// Points in window coordinates; a change to the dialog's layout has to move them too.
constexpr Vec2 kSave{347, 486};
constexpr Vec2 kCancel{113, 486};
constexpr Vec2 kSwitch{200, 425};

struct LegalHarness {
  DialogHarness harness{testing_support::Switches{{"QUOBRA_GUI_MODAL", "legal"}}};
  LegalHarness() { harness.frame(); }
  // Valid only while the dialog is open: the state pointer is dereferenced unchecked, and another
  // dialog's state would make the cast throw.
  LegalDialogState& state() { return dynamic_cast<LegalDialogState&>(*harness.app->dialog_state); }
  fs::path legal_file() const { return harness.world.folder.path() / "legal.txt"; }
  // Matches one painted label as a whole, not a part of it.
  bool shows(std::string_view text) {
    for (const auto& call : harness.painted().calls())
      if (call.kind == PaintKind::Text && call.text == text) return true;
    return false;
  }
};

std::string read_file(const fs::path& path) {
  return testing::read_text(path.string());
}

TEST(LegalDialog, OpensReadyToAttachOnFirstUse) {
  struct Case {
    bool legal_on;
    const char* text;
    // The third row keeps the switch off because text is already there: somebody wrote terms and
    // chose not to attach them.
    bool attach;
  } cases[] = {{false, "", true}, {false, " \n\t", true}, {false, "Terms", false}, {true, "Terms", true}};
  for (const auto& c : cases) {
    auto state = open_legal_dialog(c.legal_on, c.text);
    EXPECT_EQ(state->attach, c.attach) << c.text;
    EXPECT_EQ(state->text, c.text);
    EXPECT_FALSE(state->message);
  }
}

TEST(LegalDialog, AttachedBlankTermsAreRefusedAndNothingIsStored) {
  LegalHarness h;
  EXPECT_TRUE(h.state().attach);
  h.state().text = "  \n ";
  h.harness.click(kSave);
  ASSERT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::Legal);
  EXPECT_EQ(h.state().message, "Write the terms first.");
  h.harness.frame();
  EXPECT_TRUE(h.shows("Write the terms first."));
  EXPECT_FALSE(fs::exists(h.legal_file()));
  EXPECT_FALSE(settings_get("legal"));
}

TEST(LegalDialog, SwitchedOffTextIsWrittenAsTyped) {
  for (std::string text : {std::string(), std::string(" \n  \n")}) {
    LegalHarness h;
    h.state().text = text;
    // A blank text opens with the switch on, so one click turns it off; left on, the save would be
    // refused.
    h.harness.click(kSwitch);
    EXPECT_FALSE(h.state().attach);
    h.harness.click(kSave);
    EXPECT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::None);
    ASSERT_TRUE(fs::exists(h.legal_file()));
    EXPECT_EQ(read_file(h.legal_file()), text);
    EXPECT_EQ(settings_get("legal"), "0");
    EXPECT_FALSE(h.harness.app->legal_on);
    EXPECT_EQ(h.harness.app->legal_text, text);
  }
}

TEST(LegalDialog, SavedTermsReopenAndALongStatementFailsOnlyAtCompression) {
  LegalHarness h;
  // 4464 bytes over the limit of 65536 that loading enforces.
  const std::string long_text(70'000, 'x');
  h.state().text = long_text;
  h.harness.click(kSave);
  ASSERT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::None) << "no length check when saving";
  EXPECT_EQ(read_file(h.legal_file()), long_text);
  EXPECT_EQ(settings_get("legal"), "1");
  EXPECT_TRUE(h.harness.app->legal_on);

  auto loaded = load_legal_text(h.harness.app->legal_text);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "The legal statement is too long (70000 bytes; at most 65536).");

  // Setting the kind by hand reopens the dialog; the next frame builds a new state from what the
  // window kept.
  h.harness.app->dialog.kind = ArchiverDialogKind::Legal;
  h.harness.frame();
  EXPECT_TRUE(h.state().attach);
  EXPECT_EQ(h.state().text, long_text);
}

TEST(LegalDialog, AFailedWriteKeepsTheDialogAndStoresNothing) {
  LegalHarness h;
  fs::create_directory(h.legal_file());  // nothing can be renamed over a folder
  h.state().text = "Our terms";
  h.harness.click(kSave);
  ASSERT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::Legal);
  ASSERT_TRUE(h.state().message);
  EXPECT_FALSE(h.state().message->empty());
  EXPECT_FALSE(settings_get("legal"));
  EXPECT_FALSE(h.harness.app->legal_on);
  EXPECT_EQ(h.harness.app->legal_text, "");
  // The rename fails only after the temporary file was written, so that file has to be removed
  // again.
  for (const auto& entry : fs::directory_iterator(h.harness.world.folder.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "a temporary file was left";
}

TEST(LegalDialog, CancelAndEscapeStoreNothing) {
  for (bool escape : {false, true}) {
    LegalHarness h;
    h.state().text = "Draft";
    if (escape) h.harness.press(toolkit::Key::Escape);
    else h.harness.click(kCancel);
    EXPECT_EQ(h.harness.app->dialog.kind, ArchiverDialogKind::None) << escape;
    EXPECT_FALSE(fs::exists(h.legal_file()));
    EXPECT_EQ(h.harness.app->legal_text, "");
  }
}

}  // namespace
}  // namespace quobra
