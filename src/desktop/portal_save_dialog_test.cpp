// The launcher's save dialog as a chooser request, and its answers as the
// launcher takes them.

#include "desktop/portal_save_dialog.h"

#include <gtest/gtest.h>

#include "desktop/scripted_file_chooser.h"

namespace quobra {
namespace {

// The three answers are queued in order, so the calls below must stay in the same order: a path,
// nothing chosen, then an error.
TEST(SaveArchiveDialog, AsksForOneQuobraArchiveWhereTheLauncherProposes) {
  ScriptedFileChooser chooser;
  chooser.answer(ChosenPaths{{"/srv/out/mine.qob"}});
  chooser.answer(ChosenPaths{});
  chooser.answer(std::unexpected(std::string("the desktop portal is not available: gone")));
  const SaveArchiveDialog dialog{"Save the archive as", "/srv/out", "photos.qob"};

  auto chosen = save_archive_with(chooser, dialog);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, std::filesystem::path("/srv/out/mine.qob"));
  auto cancelled = save_archive_with(chooser, dialog);
  ASSERT_TRUE(cancelled);
  // Cancelling is a success that holds no path, which keeps it apart from a chooser that failed.
  EXPECT_FALSE(*cancelled);
  auto failed = save_archive_with(chooser, dialog);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Cannot ask where to save the archive: the desktop portal is not available: gone");

  // Requests are recorded before their answer is taken, so the cancelled and failed calls count
  // too. The assertion stops the test before front() could read an empty list.
  ASSERT_EQ(chooser.asked().size(), 3u);
  const auto& asked = chooser.asked().front();
  EXPECT_EQ(asked.kind, ScriptedFileChooser::Kind::SaveFile);
  EXPECT_EQ(asked.title, "Save the archive as");
  EXPECT_EQ(asked.start_folder, "/srv/out");
  EXPECT_EQ(asked.proposed_name, "photos.qob");
  // save_archive_with leaves the parent at its default, so no window id is sent.
  EXPECT_EQ(asked.parent.x11_window, 0u);
  ASSERT_TRUE(asked.filter);
  EXPECT_EQ(asked.filter->name, "Quobra");
  EXPECT_EQ(asked.filter->patterns, std::vector<std::string>{"*.qob"});
}

}  // namespace
}  // namespace quobra
