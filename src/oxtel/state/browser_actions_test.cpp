// The browser's actions on a recording host, their jobs on real archives, and
// the process starts through stand-in programs on a temporary PATH.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/listing_test_support.h"
#include "oxtel/model/desktop_processes.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/listing.h"
#include "oxtel/model/open_copy_folder.h"
#include "oxtel/state/browser_actions.h"
#include "settings/test_environment.h"
#include "util/progress_state.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing::wait_until;

// Stands in for the window: it writes down what the actions ask for and gives back the answers a
// test has set. Nothing is played, opened or started, so the tests can check both the calls made
// and those left out.
class RecordingHost final : public BrowserHost {
 public:
  void play_sound(BrowserSound sound) override { sounds.push_back(sound); }
  void copy_text(std::string_view text) override { clipboard = std::string(text); }
  void close_window() override { ++closes; }
  void update_ui_scale(bool large) override { scales.push_back(large); }
  // Only the title is kept; the other two arguments of the chooser are not checked by these tests.
  ChooserAnswer choose_file(std::string_view title, std::string_view, std::string_view) override {
    chooser_titles.emplace_back(title);
    return chooser_answer;
  }
  void open_file_in_window(const std::string& path) override { opened.push_back(path); }
  // Empty until a test sets a path, so by default the archiver counts as missing.
  std::optional<std::string> find_archiver_program() override { return archiver; }
  std::expected<void, std::string> start_program(const ProgramStart& start) override {
    // The start is recorded before the preset error is looked at, so a refused start is in the
    // list too.
    starts.push_back(start);
    if (start_error) return std::unexpected(*start_error);
    return {};
  }
  void open_with_desktop(std::string_view path) override { desktop.emplace_back(path); }

  std::vector<BrowserSound> sounds;
  std::string clipboard;
  int closes = 0;
  std::vector<bool> scales;
  std::vector<std::string> chooser_titles, opened, desktop;
  ChooserAnswer chooser_answer;
  std::optional<std::string> archiver, start_error;
  std::vector<ProgramStart> starts;
};

// Waits for the job, takes its message and clears the slot. The clearing matters: execute_actions
// drops its whole list while a job is stored, so a second run would do nothing. A job must be
// there when this is called.
JobMsg finish(ExtractorApp& state) {
  JobMsg msg = state.job->join();
  state.job.reset();
  return msg;
}

// Gives each test a real archive on disk with a folder docs and four files, opened as the window
// would have it. The temporary folder is declared before the state, so it outlives the state and
// the jobs kept in it.
class BrowserActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies made for opening go below the temporary folder, so this keeps them in the test's own
    // folder, under Oxtel.
    env.set("TMPDIR", folder.path());
    env.set("QUOBRA_GUI_SETTINGS", folder.path() / "settings.txt");
    testing::RawArchive raw;
    raw.folder("docs", 10);
    raw.file("docs/README", 20, "read me\n");
    raw.file("docs/notes.txt", 30, "notes\n");
    raw.file("docs/photo.jpg", 40, "not really a jpeg");
    raw.file("docs/code.py", 50, "print(1)\n");
    raw.end();
    archive = (folder.path() / "a.qob").string();
    raw.save(archive);
    auto listing = list_for_browser(archive, std::nullopt);
    ASSERT_TRUE(listing);
    state.view.emplace(build_archive_view(archive, std::nullopt, std::move(*listing)));
    // Fills the rows of the view, which the select-all action reads; it has to run again after a
    // test changes the folder or the search text.
    refresh_search_results(*state.view);
  }
  void TearDown() override {
    // A job left over by a test is joined before the archive it may be reading goes away. The
    // cancel flag is shared by the whole process and would otherwise stay set for the next test.
    if (state.job) state.job->join();
    CANCEL_REQUESTED = false;
  }
  NodeIndex node(std::string_view path) {
    for (NodeIndex i = 0; i < state.view->nodes.size(); ++i)
      if (state.view->nodes[i].path == path) return i;
    // An unknown path marks the test as failed but does not stop it; the 0 returned is the root,
    // which is a valid node.
    ADD_FAILURE() << path;
    return 0;
  }
  // The list is taken by value because execute_actions changes it and empties it at the end.
  void run(std::vector<BrowserAction> actions) { execute_actions(state, host, actions); }

  TempFolder folder;
  ScopedEnv env;
  std::string archive;
  ExtractorApp state;
  RecordingHost host;
};

TEST_F(BrowserActionsTest, AStartedJobDropsTheRestOfTheList) {
  // The list holds moves that start no job, then one that does, then one that must be dropped.
  run({GoUpAction{}, OpenFolderAction{node("docs")}, ViewAction{node("docs/notes.txt")}, TestAction{}});
  ASSERT_TRUE(state.job);
  EXPECT_EQ(state.job->kind, JobKind::Reading);
  EXPECT_EQ(state.job->text, "notes.txt");
  EXPECT_EQ(state.view->current, node("docs"));  // navigation before the job ran
  EXPECT_TRUE(host.sounds.empty());              // no start sound: the test never ran
  EXPECT_EQ(state.preview_node, node("docs/notes.txt"));
  JobMsg msg = finish(state);
  ASSERT_TRUE(std::holds_alternative<PreviewLoadedMsg>(msg));
  // The six bytes are the five letters of "notes" and the line end.
  EXPECT_EQ(std::get<PreviewLoadedMsg>(msg).data.size(), 6u);
}

// The browser replaces a job by the window's one rule: the older job goes to
// the workers, which the close cancels and joins.
TEST_F(BrowserActionsTest, AReplacedJobIsKeptByTheWindowsWorkers) {
  std::atomic<bool> ended{false};
  // The old job ends only when it sees the cancel flag or the wait gives up, so ended being true
  // proves that the flag was what stopped it.
  state.job.emplace(JobStart{JobKind::Reading, "old", [&ended]() -> JobMsg {
                               ended = wait_until([] { return CANCEL_REQUESTED.load(); });
                               return job_failed({CommandErrorKind::Fatal, "Cancelled."});
                             }});
  // A value left by the old job, to show that the new one begins at zero.
  state.shown_progress = 0.5f;
  start_test_job(state, host);
  ASSERT_TRUE(state.job);
  EXPECT_EQ(state.job->kind, JobKind::Testing);
  EXPECT_EQ(state.shown_progress, 0.f);
  EXPECT_EQ(host.sounds, std::vector<BrowserSound>{BrowserSound::Start});
  EXPECT_EQ(state.workers.size(), 1u);
  // The exit must come before ended goes out of scope, since the old job writes to it by
  // reference; after the join the write is done and can be checked.
  exit_extractor_app(state);
  EXPECT_TRUE(ended.load());
  EXPECT_EQ(state.workers.size(), 0u);
}

TEST_F(BrowserActionsTest, ActivateViewsTextAndCodeAndOpensTheRest) {
  struct Case {
    std::string path;
    bool previews;
  };
  for (const Case& c : {Case{"docs/README", true}, Case{"docs/notes.txt", true}, Case{"docs/code.py", true},
                        Case{"docs/photo.jpg", false}}) {
    // The node of the previous case would still be there and make the photo look like a preview.
    state.preview_node.reset();
    run({ActivateAction{node(c.path)}});
    ASSERT_TRUE(state.job) << c.path;
    // preview_node is set by the view action alone, so it tells which of the two ways was taken;
    // the kind of message below confirms it.
    EXPECT_EQ(state.preview_node.has_value(), c.previews) << c.path;
    JobMsg msg = finish(state);
    if (c.previews) {
      EXPECT_TRUE(std::holds_alternative<PreviewLoadedMsg>(msg)) << c.path;
    } else {
      ASSERT_TRUE(std::holds_alternative<OpenCopyReadyMsg>(msg)) << c.path;
      const std::string copy = std::get<OpenCopyReadyMsg>(msg).path;
      EXPECT_TRUE(copy.starts_with((folder.path() / "Oxtel").string() + "/")) << copy;
      EXPECT_TRUE(copy.ends_with("/photo.jpg")) << copy;
    }
  }
  run({ActivateAction{node("docs")}});
  EXPECT_EQ(state.view->current, node("docs"));
  EXPECT_EQ(host.sounds, std::vector<BrowserSound>{BrowserSound::Click});
  run({ActivateAction{node("docs")}});  // the folder already shown: only the click
  EXPECT_EQ(host.sounds.size(), 2u);
  // Entering docs put the root on the back stack once; entering it again adds nothing, so going
  // back does not stop at the same folder twice.
  EXPECT_EQ(state.view->back_stack.size(), 1u);
}

TEST_F(BrowserActionsTest, NotepadAndRepeatedOpeningsGetTheirOwnCopies) {
  run({OpenInNotepadAction{node("docs/photo.jpg")}});
  JobMsg first = finish(state);
  run({OpenAction{node("docs/photo.jpg")}});
  JobMsg second = finish(state);
  ASSERT_TRUE(std::holds_alternative<OpenCopyReadyMsg>(first));
  ASSERT_TRUE(std::holds_alternative<OpenCopyReadyMsg>(second));
  const auto& text = std::get<OpenCopyReadyMsg>(first);
  EXPECT_TRUE(text.as_text);
  // The text copy gets a second extension, photo.jpg.txt, so that it is a text file by name.
  EXPECT_TRUE(text.path.ends_with("/photo.jpg.txt"));
  const std::string other = std::get<OpenCopyReadyMsg>(second).path;
  // The folders differ even if both openings fall into one millisecond, because the later stamp is
  // raised above the last one used.
  EXPECT_NE(std::filesystem::path(text.path).parent_path(), std::filesystem::path(other).parent_path());
  run({OpenAction{node("docs")}, ViewAction{0}});  // folders and the root have no file to open
  EXPECT_FALSE(state.job);
}

// Another user of the machine may own "Oxtel" in the shared temporary folder;
// the copy then goes to the user's runtime folder, where the start-up
// clean-up looks too, and nowhere when neither is private.
TEST_F(BrowserActionsTest, OpeningsUseTheRuntimeFolderWhenTheSharedOneIsNotPrivate) {
  namespace fs = std::filesystem;
  const fs::path shared = folder.path() / "Oxtel", runtime = folder.path() / "run";
  const fs::path elsewhere = folder.path() / "elsewhere";
  // The target of the link is itself private, with mode 0700, so only the link can be the reason
  // for refusing the shared folder.
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  struct Case {
    const char* taken_by;
    bool needs_root;  // to give a folder away
    std::function<void()> take;
  } cases[] = {
      {"a link to a private folder", false, [&] { fs::create_directory_symlink(elsewhere, shared); }},
      {"a folder of another user", true,
       [&] {
         fs::create_directory(shared);
         ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
       }},
  };
  for (const Case& c : cases) {
    // Only root may give a folder to another user, so for other users that case is left out and
    // the link case still runs.
    if (c.needs_root && ::geteuid() != 0) continue;
    // remove_all deletes the link of the first case and not what it points to, so elsewhere stays
    // for the checks that follow.
    fs::remove_all(shared);
    fs::remove_all(runtime);
    c.take();
    fs::create_directories(runtime);
    env.set("XDG_RUNTIME_DIR", runtime.string());
    ASSERT_EQ(private_open_copy_root(), runtime / "Oxtel") << c.taken_by;
    run({OpenAction{node("docs/photo.jpg")}});
    JobMsg msg = finish(state);
    ASSERT_TRUE(std::holds_alternative<OpenCopyReadyMsg>(msg)) << c.taken_by;
    const fs::path copy = std::get<OpenCopyReadyMsg>(msg).path;
    // A copy lies two levels below the root, as root/own folder/photo.jpg, so the parent of its
    // parent is the root in use.
    EXPECT_EQ(copy.parent_path().parent_path(), runtime / "Oxtel") << c.taken_by;
    std::string bytes;
    std::getline(std::ifstream(copy), bytes);
    EXPECT_EQ(bytes, "not really a jpeg");
    struct stat st {};
    // lstat does not follow links, so this shows that the runtime folder holds a real directory.
    // The mask 0777 leaves only the permission bits, and 0700 means that nobody but the owner may
    // enter.
    ASSERT_EQ(::lstat((runtime / "Oxtel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.taken_by;

    // Without a runtime folder nothing is private: the shared one is refused
    // by name, and nothing is written through it.
    env.unset("XDG_RUNTIME_DIR");
    EXPECT_FALSE(private_open_copy_root()) << c.taken_by;
    // The job starts even so, with the shared folder as its root, and its own check turns it into
    // a FailedMsg. This is why the test looks at the message and not for a missing job.
    run({OpenInNotepadAction{node("docs/photo.jpg")}});
    msg = finish(state);
    ASSERT_TRUE(std::holds_alternative<FailedMsg>(msg)) << c.taken_by;
    EXPECT_EQ(std::get<FailedMsg>(msg).error.message,
              "Cannot use the temporary folder '" + shared.string() + "': it is not a private folder of yours.");
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.taken_by;
  }
}

TEST_F(BrowserActionsTest, SelectAllTakesTheRowsShown) {
  testing::RawArchive raw;
  // The names with "match" fall on 0, 40, 80, 120 and 160, which makes five among 200 files.
  for (int i = 0; i < 200; ++i) raw.file(i % 40 == 0 ? "match" + std::to_string(i) : "other" + std::to_string(i), 1, "x");
  raw.end();
  raw.save(folder.path() / "many.qob");
  auto listing = list_for_browser((folder.path() / "many.qob").string(), std::nullopt);
  ASSERT_TRUE(listing);
  state.view.emplace(build_archive_view("many.qob", std::nullopt, std::move(*listing)));
  // The capitals show that the search takes no notice of case.
  state.view->search_text = "MATCH";
  refresh_search_results(*state.view);
  run({SelectAllAction{}});
  EXPECT_EQ(state.view->selection.size(), 5u);
}

TEST_F(BrowserActionsTest, DeleteConfirmAndDialogs) {
  // With nothing to delete there is no question to ask, and so no sound either.
  run({DeleteConfirmAction{{}}});
  EXPECT_TRUE(std::holds_alternative<NoModal>(state.modal));
  EXPECT_TRUE(host.sounds.empty());
  run({DeleteConfirmAction{{node("docs")}}});
  ASSERT_TRUE(std::holds_alternative<DeleteConfirmModal>(state.modal));
  EXPECT_EQ(host.sounds, std::vector<BrowserSound>{BrowserSound::Pop});
  // The suggested destination is the archive's path without its extension: a.qob leads to a folder
  // named a beside it.
  run({ExtractDialogAction{std::nullopt}});
  ASSERT_TRUE(std::holds_alternative<ExtractToModal>(state.modal));
  EXPECT_EQ(std::get<ExtractToModal>(state.modal).destination, (folder.path() / "a").string());
  EXPECT_EQ(std::get<ExtractToModal>(state.modal).exists_choice, ExistsChoice::KeepBoth);
  state.modal = ViewerModal{node("docs/notes.txt")};
  run({ViewAction{node("docs/README")}});  // the viewer stays and follows the new entry
  ASSERT_TRUE(std::holds_alternative<ViewerModal>(state.modal));
  EXPECT_EQ(std::get<ViewerModal>(state.modal).node, node("docs/README"));
  // The preview job has to be gone first, or the next list would be dropped before the path is
  // copied.
  finish(state);
  // The go-up action comes after the close on purpose: it finds no view and must do nothing.
  run({CopyPathAction{node("docs/notes.txt")}, CloseArchiveAction{}, GoUpAction{}});
  EXPECT_EQ(host.clipboard, "docs/notes.txt");
  EXPECT_FALSE(state.view);
  EXPECT_TRUE(std::holds_alternative<NoModal>(state.modal));
  EXPECT_EQ(host.scales, std::vector<bool>{false});
  host.chooser_answer = "/x/b.qob";
  run({ChooseArchiveAction{}});
  EXPECT_EQ(host.chooser_titles, std::vector<std::string>{"Choose a .qob archive"});
  EXPECT_EQ(host.opened, std::vector<std::string>{"/x/b.qob"});
}

// A chooser that cannot be shown is said where the user looked: the toast
// over the browser, the message line of the start screen when no archive is
// open. Nothing is opened either way.
TEST_F(BrowserActionsTest, AnArchiveChooserThatCannotBeShownSaysWhy) {
  // The first run has an archive open and the second closes it in the same list, so the second
  // choice already finds no view and uses the start screen's line.
  host.chooser_answer = std::unexpected(std::string("the desktop portal is not available: no bus"));
  run({ChooseArchiveAction{}});
  ASSERT_TRUE(state.toast);
  EXPECT_EQ(state.toast->text, "No file chooser: the desktop portal is not available: no bus");
  EXPECT_FALSE(state.toast->folder);
  EXPECT_FALSE(state.open_error);
  // Cleared so that the last check shows that the second failure made no toast of its own.
  state.toast.reset();
  run({CloseArchiveAction{}, ChooseArchiveAction{}});
  EXPECT_EQ(state.open_error, "No file chooser: the desktop portal is not available: no bus");
  EXPECT_FALSE(state.toast);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(host.chooser_titles.size(), 2u);
}

TEST_F(BrowserActionsTest, ContextMenuItemsFollowTheSelectionAndTheFormat) {
  auto labels = [this] {
    std::vector<std::string> out;
    for (const ContextMenuItem& item : build_context_menu_items(state)) out.push_back(item.label);
    return out;
  };
  ArchiveView& view = *state.view;
  enter_folder(view, node("docs"));
  refresh_search_results(view);
  view.selection = {node("docs/README"), node("docs/notes.txt"), node("docs/photo.jpg")};
  // The menu stays open for the rest of the test; each call of labels builds the items afresh from
  // the view as it is then.
  run({ContextMenuAction{5, 6, node("docs/README")}});
  EXPECT_EQ(labels(), (std::vector<std::string>{"Extract 3", "Delete"}));
  // With the selection gone the menu turns to the node it was opened on, the README file.
  view.selection.clear();
  EXPECT_EQ(labels(), (std::vector<std::string>{"View", "Open", "Open in Notepad", "Extract\u2026", "Delete",
                                                "Copy the path"}));
  // A format name makes the archive a foreign one, and Delete goes from the list while the reading
  // items stay.
  view.listing.format_name = "TAR";
  EXPECT_EQ(labels(), (std::vector<std::string>{"View", "Open", "Open in Notepad", "Extract\u2026", "Copy the path"}));
  state.context_menu->node = node("docs");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Open folder", "Extract\u2026", "Copy the path"}));
  EXPECT_EQ(build_context_menu_items(state)[0].icon, IconKind::FolderFilled);
}

TEST_F(BrowserActionsTest, SwitchToArchiver) {
  // No archiver is set yet, so the dialog about the missing program comes up and no start is
  // tried.
  run({SwitchToArchiverAction{}});
  EXPECT_TRUE(std::holds_alternative<ArchiverMissingModal>(state.modal));
  EXPECT_TRUE(host.starts.empty());
  host.archiver = "/opt/quobra/bin/quobra";
  run({SwitchToArchiverAction{}});
  ASSERT_EQ(host.starts.size(), 1u);
  EXPECT_EQ(host.starts[0].working_dir, "/opt/quobra/bin");
  EXPECT_EQ(host.starts[0].extra_environment,
            (std::vector<std::pair<std::string, std::string>>{{"QUOBRA_SFX_SWITCHED", "1"}}));
  // One close for one successful start; the failed start further down must leave this number as it
  // is.
  EXPECT_EQ(host.closes, 1);
  host.start_error = "Permission denied";
  run({SwitchToArchiverAction{}});
  ASSERT_TRUE(std::holds_alternative<MessageModal>(state.modal));
  EXPECT_EQ(std::get<MessageModal>(state.modal).title, "Cannot start Quobra");
  EXPECT_EQ(std::get<MessageModal>(state.modal).text, "Cannot start /opt/quobra/bin/quobra: Permission denied");
  EXPECT_EQ(host.closes, 1);
}

TEST_F(BrowserActionsTest, DeleteJobStartsWithTheNamesBelowTheNodes) {
  // The start function is called directly, so neither the question nor its sound is part of this
  // test.
  start_delete_job(state, host, {node("docs/README"), node("docs/notes.txt")});
  ASSERT_TRUE(state.job);
  EXPECT_EQ(state.job->kind, JobKind::Deleting);
  EXPECT_EQ(state.job->text, "a.qob");
  JobMsg msg = finish(state);
  ASSERT_TRUE(std::holds_alternative<DeletedMsg>(msg));
  EXPECT_EQ(std::get<DeletedMsg>(msg).deleted, 2u);
  // The archive has five entries, the folder and four files; two are deleted, so the new listing
  // has three.
  EXPECT_EQ(std::get<DeletedMsg>(msg).listing.rows.size(), 3u);
}

// Stand-in programs that record their arguments, folder and environment.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin());
    env.set("PATH", bin().string() + ":/usr/bin:/bin");
  }
  std::filesystem::path bin() const { return folder.path() / "bin"; }
  std::filesystem::path record() const { return folder.path() / "record"; }
  // The script writes its record under another name and moves it into place when complete, so a
  // reader that waits for the file does not see half of it. The lines are the number of arguments,
  // the arguments, the working folder and the switch mark.
  void stand_in(const std::string& name) {
    const auto path = bin() / name;
    std::ofstream(path) << "#!/bin/sh\n{ echo \"argc=$#\"; printf '%s\\n' \"$@\"; pwd; echo \"switched=$QUOBRA_SFX_SWITCHED\"; } > "
                        << record().string() << ".tmp && mv " << record().string() << ".tmp " << record().string()
                        << "\n";
    ::chmod(path.c_str(), 0755);
  }
  // The stand-in runs on its own; wait (bounded) for its record.
  std::string recorded() {
    // If the wait runs out the test is marked as failed but goes on, and the text returned is
    // empty.
    EXPECT_TRUE(wait_until([this] { return std::filesystem::exists(record()); })) << "the stand-in wrote no record";
    std::ifstream in(record());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempFolder folder;
  ScopedEnv env;
};

TEST_F(StandInTest, DesktopOpenerGetsThePathAsItsOneOperand) {
  stand_in("xdg-open");
  // A name that begins with a dash could be read as an option, so it must arrive as ./-odd name.
  // The space must not split it, hence argc=1.
  open_path_with_desktop("-odd name");
  // The 19 characters are 7 for the count line and 12 for the path line; the folder and the switch
  // mark after them are not compared.
  EXPECT_EQ(recorded().substr(0, 19), "argc=1\n./-odd name\n");
  // A name that is not UTF-8 is passed as its bytes, so it still names the file.
  std::filesystem::remove(record());
  open_path_with_desktop("/tmp/caf\xE9.txt");
  EXPECT_EQ(recorded().substr(0, 21), "argc=1\n/tmp/caf\xE9.txt\n");
}

TEST_F(StandInTest, ArchiverStartsInItsFolderWithTheSwitchMark) {
  stand_in("QUOBRA");
  const std::string folder_text = bin().string();
  ASSERT_EQ(find_archiver_in(folder_text), folder_text + "/QUOBRA");
  std::ofstream(bin() / "quobra.bin") << "";
  auto started = start_detached_program({folder_text + "/QUOBRA", folder_text, {{"QUOBRA_SFX_SWITCHED", "1"}}});
  ASSERT_TRUE(started) << started.error();
  // The empty line after argc=0 comes from printf, which prints its format once even without
  // arguments. Then follow the working folder and the mark from the extra environment.
  EXPECT_EQ(recorded(), "argc=0\n\n" + folder_text + "\nswitched=1\n");
  // The caller must hear of a program that cannot be run, with the system's own text for the
  // error, even though the start is detached.
  auto missing = start_detached_program({folder_text + "/missing", folder_text, {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_FALSE(find_archiver_in((folder.path() / "nothing").string()));
}

}  // namespace
}  // namespace quobra
