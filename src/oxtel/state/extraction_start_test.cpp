// Starting an extraction from the Extract-to dialog or a batch, headless:
// what the job is built from, what is remembered, and what the user sees
// when the core refuses.
#include "oxtel/state/extraction_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "oxtel/model/listing.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::run_program;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing::wait_until;

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to use it.
void spit(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string slurp(const fs::path& path) {
  return testing::read_text(path.string());
}

// Keeps the extract jobs it is asked to run; runs the real body only when told.
class RecordingHost : public AppHost {
 public:
  void play_sound(UiSound sound) override { sounds.push_back(sound); }
  void close_window() override {}
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view) override {}
  // Answers with an empty listing message and ignores the job, so no archive is read through this
  // host.
  std::move_only_function<JobMsg()> listing_body(ListJob) override {
    return [] { return JobMsg{ListedMsg{}}; };
  }
  std::move_only_function<JobMsg()> extract_body(ExtractJob job) override {
    // The base class supplies the real body. Nothing is recorded on this path, so jobs stays empty
    // in the tests that extract for real.
    if (run_for_real) return AppHost::extract_body(std::move(job));
    jobs.push_back(std::move(job));
    // The job has been kept above; the body returned to the app only yields a message at once and
    // writes no files.
    return [] { return JobMsg{TestedMsg{}}; };
  }
  void start_extraction(ExtractorApp& app, ExtractPrefs prefs) override {
    // The qualified name is needed: inside the class a plain start_extraction would find this
    // member and not the free function under test.
    quobra::start_extraction(app, *this, std::move(prefs));
  }
  bool run_for_real = false;
  std::vector<ExtractJob> jobs;
  std::vector<UiSound> sounds;
};

Listing listing_of(std::initializer_list<std::pair<const char*, bool>> rows) {
  Listing listing;
  for (auto [name, folder] : rows) {
    ListingRow row;
    row.name = name;
    row.is_folder = folder;
    row.size = folder ? 0 : 100;
    listing.rows.push_back(row);
  }
  return listing;
}

// A missing path marks the test as failed and returns 0, the root, so the caller goes on with a
// valid index instead of crashing.
NodeIndex node_named(const ArchiveView& view, std::string_view path) {
  for (NodeIndex i = 0; i < view.nodes.size(); ++i)
    if (view.nodes[i].path == path) return i;
  ADD_FAILURE() << "no node " << path;
  return 0;
}

// Waits for the job and then handles its result on the calling thread, as the window would. A
// failed ASSERT leaves only this helper, so the calling test still runs its own checks.
void collect(ExtractorApp& app, AppHost& host) {
  ASSERT_TRUE(app.job);
  ASSERT_TRUE(wait_until([&] { return app.job->finished(); })) << "the job did not finish";
  finish_background_job(app, host);
}

// For tests that stop at the job. The view is built from a handmade listing and the host records
// jobs instead of running them, so "/data/a.qob" need not exist.
class ExtractionStart : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (tmp_.path() / "settings.txt").string());
    // HOME points into the temporary folder too, so that nothing looked up there depends on the
    // user's real home.
    env_.set("HOME", tmp_.path().string());
    // Seven rows with six different names: two folders, three files in docs, and readme.md twice
    // to exercise the counting of duplicates.
    app_.view = build_archive_view("/data/a.qob", SecretString("pw"),
                                   listing_of({{"docs", true},
                                               {"docs/a.txt", false},
                                               {"docs/b.txt", false},
                                               {"docs/c.txt", false},
                                               {"docs/sub", true},
                                               {"readme.md", false},
                                               {"readme.md", false}}));
  }
  void TearDown() override {
    exit_extractor_app(app_);
    // The flag is shared by the whole process, so it is cleared here to keep a cancel from
    // reaching the next test.
    CANCEL_REQUESTED.store(false);
  }
  // Starts one extraction and returns the job the host recorded. The reference points into
  // host_.jobs, which the next call clears, so a test must finish with one job before it starts
  // another.
  const ExtractJob& started(ExtractPrefs request) {
    host_.jobs.clear();
    start_extraction(app_, host_, std::move(request));
    // Gives the returned reference something to bind to when no job was recorded. The count check
    // below has then already failed the test.
    static const ExtractJob none;
    EXPECT_EQ(host_.jobs.size(), 1u);
    return host_.jobs.empty() ? none : host_.jobs.back();
  }

  TempFolder tmp_;
  ScopedEnv env_;
  ExtractorApp app_;
  RecordingHost host_;
};

TEST_F(ExtractionStart, SelectionGivesTheNamesAndThePrefixTheFolderShown) {
  ArchiveView& view = *app_.view;
  const NodeIndex docs = node_named(view, "docs"), a = node_named(view, "docs/a.txt");
  // Each case sets the folder shown and the search text, then names the chosen nodes. Choosing
  // docs brings in its whole subtree: the folder itself, three files and docs/sub, five names in
  // all.
  struct Case {
    const char* name;
    NodeIndex current;
    const char* search;
    std::vector<NodeIndex> selection;
    std::string prefix;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"a folder chosen at the root", 0, "", {docs}, "", {"docs", "docs/a.txt", "docs/b.txt", "docs/c.txt", "docs/sub"}},
      {"a file chosen inside docs", docs, "", {a}, "docs/", {"docs/a.txt"}},
      {"the same during a search", docs, "a.txt", {a}, "", {"docs/a.txt"}},
      {"a search of blanks is no search", docs, " \u00a0", {a}, "docs/", {"docs/a.txt"}},
  };
  // For docs/a.txt with docs shown, an empty search gives the prefix "docs/". The search "a.txt"
  // gives none, and a search of a space and a no-break space trims to empty, so "docs/" comes
  // back.
  for (const Case& c : cases) {
    view.current = c.current;
    view.search_text = c.search;
    const ExtractJob& job = started({"/out", c.selection, true, true, ExistsChoice::KeepBoth});
    EXPECT_EQ(job.selection.prefix, c.prefix) << c.name;
    EXPECT_EQ(job.selection.names, c.names) << c.name;
  }
  // Without a selection: every row of the listing, no prefix, whatever is shown.
  const ExtractJob& all = started({"/out", std::nullopt, true, true, ExistsChoice::KeepBoth});
  EXPECT_EQ(all.selection.prefix, "");
  // Seven rows give six names, because readme.md appears twice.
  EXPECT_EQ(all.selection.names.size(), 6u);
  EXPECT_EQ(all.files, 4u);  // three in docs and readme.md, listed twice
}

TEST_F(ExtractionStart, JobTextCountsFilesOnly) {
  const NodeIndex docs = node_named(*app_.view, "docs");
  // The selection expands to five names, but docs and docs/sub are folders, so the text says "3
  // files".
  started({"/out", std::vector<NodeIndex>{docs}, true, true, ExistsChoice::KeepBoth});
  ASSERT_TRUE(app_.job);
  EXPECT_EQ(app_.job->kind, JobKind::Extracting);
  EXPECT_EQ(app_.job->text, "3 files");
  EXPECT_EQ(host_.jobs.back().files, 3u);
  // The list of sounds is never cleared by started, so this has to be checked before the second
  // extraction adds to it.
  EXPECT_EQ(host_.sounds, std::vector<UiSound>{UiSound::Start});
  // The first job has not been collected, so this also starts an extraction while the app still
  // holds one. A single file checks the singular form of the text.
  started({"/out", std::vector<NodeIndex>{node_named(*app_.view, "docs/b.txt")}, true, true, ExistsChoice::KeepBoth});
  EXPECT_EQ(app_.job->text, "1 file");
}

TEST_F(ExtractionStart, ChoicesFillTheCoresOptions) {
  // The setting column is the word written to the settings file. The three cases cover each exists
  // choice once, and both values of keep_folders.
  struct Case {
    bool keep_folders;
    ExistsChoice exists;
    CommandCode command;
    OverwriteMode mode;
    const char* setting;
  };
  const Case cases[] = {
      {true, ExistsChoice::Replace, CommandCode::ExtractWithPaths, OverwriteMode::Overwrite, "overwrite"},
      {false, ExistsChoice::KeepBoth, CommandCode::ExtractFlat, OverwriteMode::Rename, "rename"},
      {true, ExistsChoice::Skip, CommandCode::ExtractWithPaths, OverwriteMode::Skip, "skip"},
  };
  for (const Case& c : cases) {
    const ExtractJob& job = started({"/out", std::nullopt, c.keep_folders, false, c.exists});
    EXPECT_EQ(job.options.command, c.command);
    EXPECT_EQ(job.options.overwrite_mode, c.mode);
    EXPECT_EQ(job.options.archive_path, "/data/a.qob");
    EXPECT_EQ(job.options.destination_dir, "/out");
    EXPECT_EQ(job.options.password.kind, PasswordRequestKind::Given);
    // The password given to the view in SetUp must reach the job's options unchanged.
    EXPECT_EQ(job.options.password.given.view(), "pw");
    EXPECT_FALSE(job.open_folder);
    EXPECT_EQ(settings_get("oxtel_exists"), c.setting);
    EXPECT_EQ(settings_get("oxtel_keep_paths"), c.keep_folders ? "1" : "0");
    EXPECT_EQ(settings_get("oxtel_show"), "0");
  }
}

TEST_F(ExtractionStart, DestinationIsTrimmedAndRemembered) {
  // The ideographic space U+3000 in front and the space and tab behind are all trimmed. The
  // trimmed text must then appear in the job, in its options and in the settings.
  const ExtractJob& job = started({"  \u3000/tmp/out \t", std::nullopt, true, true, ExistsChoice::KeepBoth});
  EXPECT_EQ(job.destination, "/tmp/out");
  EXPECT_EQ(job.options.destination_dir, "/tmp/out");
  EXPECT_EQ(settings_get("oxtel_last_dest"), "/tmp/out");

  // Blanks only: nothing starts and nothing is remembered.
  fs::remove(tmp_.path() / "settings.txt");
  // Drops the job left from the first half, since otherwise the check that no job exists would see
  // that one.
  exit_extractor_app(app_);
  start_extraction(app_, host_, {" \t\u00a0 ", std::nullopt, true, true, ExistsChoice::KeepBoth});
  EXPECT_FALSE(app_.job);
  EXPECT_FALSE(settings_get("oxtel_last_dest"));
  // Nor without an open archive.
  ExtractorApp closed;
  start_extraction(closed, host_, {"/out", std::nullopt, true, true, ExistsChoice::KeepBoth});
  EXPECT_FALSE(closed.job);
}

TEST_F(ExtractionStart, AutomaticBatchesLeaveTheSettingsAlone) {
  for (ShellBatchMode mode : {ShellBatchMode::ExtractHere, ShellBatchMode::ExtractTo}) {
    // Each round begins without a settings file, so a key found afterwards can only have been
    // written by that round's extraction.
    fs::remove(tmp_.path() / "settings.txt");
    app_.batch_mode = mode;
    started({"/out", std::nullopt, false, false, ExistsChoice::Skip});
    for (const char* key : {"oxtel_keep_paths", "oxtel_exists", "oxtel_show", "oxtel_last_dest"})
      EXPECT_FALSE(settings_get(key)) << key << " in batch mode " << static_cast<int>(mode);
  }
  // A plain extract batch goes through the dialog, whose choices are kept.
  app_.batch_mode = ShellBatchMode::Extract;
  started({"/out", std::nullopt, false, false, ExistsChoice::Skip});
  EXPECT_EQ(settings_get("oxtel_exists"), "skip");
}

TEST_F(ExtractionStart, RememberedChoicesComeBackInTheDialog) {
  started({"/out", std::nullopt, false, false, ExistsChoice::Skip});
  // The app is shut down before the dialog is shown, so the choices have to come back through the
  // settings file.
  exit_extractor_app(app_);
  show_extract_dialog(app_, std::nullopt);
  const auto& dialog = std::get<ExtractToModal>(app_.modal);
  EXPECT_EQ(dialog.exists_choice, ExistsChoice::Skip);
  EXPECT_FALSE(dialog.keep_folders);
  EXPECT_FALSE(dialog.show_files);
  // Only the exact word counts; anything else is keep both.
  struct Case {
    std::optional<std::string> text;
    ExistsChoice choice;
  };
  // "Skip" with a capital falls back to keep both, so the comparison is case sensitive. "rename",
  // the word saved for keep both, leads back to the same choice.
  for (const Case& c : {Case{"overwrite", ExistsChoice::Replace}, Case{"skip", ExistsChoice::Skip},
                        Case{"Skip", ExistsChoice::KeepBoth}, Case{"rename", ExistsChoice::KeepBoth},
                        Case{std::nullopt, ExistsChoice::KeepBoth}})
    EXPECT_EQ(exists_choice_of_setting(c.text), c.choice) << c.text.value_or("<none>");
}

TEST_F(ExtractionStart, ProposalNeverNamesTheArchiveItself) {
  struct Case {
    const char* archive;
    const char* proposed;
  };
  // Only the last extension is dropped, so photos.tar.gz proposes photos.tar. A name without an
  // extension would propose its own path, so it gets "-files"; the leading dot of .run does not
  // begin an extension, which makes it .run-files.
  for (const Case& c : {Case{"/data/photos.tar.gz", "/data/photos.tar"}, Case{"/data/photos.qob", "/data/photos"},
                        Case{"/data/photos", "/data/photos-files"}, Case{"/data/.run", "/data/.run-files"}}) {
    app_.view->archive_path = c.archive;
    show_extract_dialog(app_, std::nullopt);
    EXPECT_EQ(std::get<ExtractToModal>(app_.modal).destination, c.proposed) << c.archive;
  }
}

// The real core behind the job: what it refuses reaches the user as
// "Extraction failed" with its own message, and the choices stay remembered.
class ExtractionFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (tmp_.path() / "settings.txt").string());
    env_.set("HOME", tmp_.path().string());
    fs::create_directories(tmp_.path() / "in/docs");
    spit(tmp_.path() / "in/docs/a.txt", std::string(40000, 'a'));
    spit(tmp_.path() / "in/b.txt", "bee\n");
    // Makes the host pass extract jobs to the real body, so these tests write to disk and see the
    // core's own errors.
    host_.run_for_real = true;
  }
  void TearDown() override {
    exit_extractor_app(app_);
    CANCEL_REQUESTED.store(false);
  }
  // Runs the built program to make an archive of docs and b.txt. The working folder is "in", so
  // the entries are stored under relative names such as docs/a.txt.
  fs::path archive(std::string_view name, std::vector<std::string> options = {}) {
    std::vector<std::string> argv{fs::path(QUOBRA_BINARY_DIR "/bin/quobra").string(), "a", "-y", "-m1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((tmp_.path() / name).string());
    argv.push_back("docs");
    argv.push_back("b.txt");
    // A nonzero exit fails the test with the program's error output, but the path is returned all
    // the same.
    auto run = run_program(argv, {}, tmp_.path() / "in");
    EXPECT_EQ(run.status, 0) << run.err;
    return tmp_.path() / name;
  }
  // Lists the archive with the real core and builds the view from it. The password is needed for
  // the listing first and is moved into the view only afterwards.
  void open(const fs::path& path, std::optional<SecretString> password) {
    auto listing = list_for_browser(path.string(), password);
    ASSERT_TRUE(listing) << listing.error().message;
    app_.view = build_archive_view(path.string(), std::move(password), std::move(*listing));
  }
  // Extracts the whole archive to `destination` and collects the result.
  void extract_to(const std::string& destination) {
    // Clears the message of an earlier case, so that a dialog found after this extraction belongs
    // to this one.
    app_.modal = NoModal{};
    start_extraction(app_, host_, {destination, std::nullopt, true, false, ExistsChoice::Skip});
    collect(app_, host_);
  }
  TempFolder tmp_;
  ScopedEnv env_;
  ExtractorApp app_;
  RecordingHost host_;
};

TEST_F(ExtractionFailure, ExtractedFilesEqualTheSources) {
  open(archive("a.qob"), std::nullopt);
  const fs::path out = tmp_.path() / "out";
  extract_to(out.string());
  EXPECT_TRUE(app_.toast) << "no toast: dialog tag " << app_.modal.index();
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 40000 characters.
  EXPECT_TRUE(slurp(out / "docs/a.txt") == slurp(tmp_.path() / "in/docs/a.txt"));
  EXPECT_EQ(slurp(out / "b.txt"), "bee\n");
}

TEST_F(ExtractionFailure, RefusalsShowExtractionFailedWithTheCoresMessage) {
  const fs::path plain = archive("a.qob");
  const fs::path locked = archive("locked.qob", {"-pright-password"});
  const fs::path damaged = tmp_.path() / "damaged.qob";
  // The damage is done to a copy, because plain is also the archive of other cases and has to stay
  // readable.
  fs::copy_file(plain, damaged);
  spit(tmp_.path() / "a-file", "not a folder");
  // after_opening runs between the listing and the extraction, so a case can change the archive
  // once the view has been built.
  struct Case {
    const char* name;
    fs::path archive;
    std::optional<std::string> password;
    std::string destination;
    std::function<void()> after_opening;
  };
  const Case cases[] = {
      {"wrong password", locked, "wrong-password", (tmp_.path() / "out1").string(), [] {}},
      {"destination is a file", plain, std::nullopt, (tmp_.path() / "a-file").string(), [] {}},
      {"destination cannot be made", plain, std::nullopt, "/proc/quobra-cannot-be-here", [] {}},
      {"damaged after listing", damaged, std::nullopt, (tmp_.path() / "out2").string(),
       [&] {
         // Overwrite the stream past the header with other bytes.
         std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
         // Writes 64 bytes from the middle of the file onward. The archive was listed before this,
         // so the fault shows up only when the job reads the data.
         f.seekp(static_cast<std::streamoff>(fs::file_size(damaged) / 2));
         f << std::string(64, '\x5a');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listing sees the right password; the job is given the one typed.
    open(c.archive, c.password ? std::optional(SecretString("right-password")) : std::nullopt);
    // Replaced after the listing, since the job takes its password from the view. Opening with the
    // wrong one could fail in open and never reach the extraction.
    if (c.password) app_.view->password = SecretString(*c.password);
    c.after_opening();
    extract_to(c.destination);
    // get_if gives null when another dialog, or none, is shown. The assertion then reports which
    // alternative was held.
    const auto* message = std::get_if<MessageModal>(&app_.modal);
    ASSERT_NE(message, nullptr) << "dialog tag " << app_.modal.index();
    EXPECT_EQ(message->title, "Extraction failed");
    EXPECT_FALSE(message->text.empty());
    EXPECT_FALSE(message->success);
    EXPECT_FALSE(app_.toast);
    // The sounds pile up over all cases, so only the last one belongs to this failure.
    EXPECT_EQ(host_.sounds.back(), UiSound::Error);
    // What the user chose is still there for the next try.
    EXPECT_EQ(settings_get("oxtel_exists"), "skip");
    EXPECT_EQ(settings_get("oxtel_last_dest"), c.destination);
    // A failed extraction must leave the archive open, so the user can try again.
    EXPECT_TRUE(app_.view);
  }
}

}  // namespace
}  // namespace quobra
