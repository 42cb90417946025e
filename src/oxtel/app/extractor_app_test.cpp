// The extractor window's state between frames, headless: opening files, the
// one job and its results, batches, and closing.
#include "oxtel/state/extractor_app.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "legal/legal_statement.h"
#include "oxtel/app/file_drops.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "split/volume_format.h"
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
using Bytes = std::vector<std::uint8_t>;

// Takes a view, so zero bytes inside the data are written too; the parent folder must exist
// already.
void spit(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Records what the window asked for; listing and extraction bodies return
// scripted messages.
class FakeHost : public AppHost {
 public:
  void play_sound(UiSound sound) override { sounds.push_back(sound); }
  void close_window() override { closed = true; }
  // Sets the flag the real window would set and records the call, so a test can check both the
  // state and how often it was changed.
  void update_ui_scale(ExtractorApp& app, bool large) override {
    app.scale.large = large;
    scales.push_back(large);
  }
  void open_with_desktop(std::string_view path) override { opened.emplace_back(path); }
  std::move_only_function<JobMsg()> listing_body(ListJob job) override {
    listed.push_back(job.archive_path);
    passwords.push_back(job.password ? std::string(job.password->view()) : "<none>");
    // Scripted results are used up from the front, one for each listing; with none left the
    // listing succeeds with a default message.
    JobMsg next = listing_results.empty() ? JobMsg{ListedMsg{}} : std::move(listing_results.front());
    if (!listing_results.empty()) listing_results.erase(listing_results.begin());
    // The message is moved out of the closure, so the body is good for one call, which is all that
    // a job makes.
    return [next = std::move(next)]() mutable { return std::move(next); };
  }
  // Stands in for the real extraction: notes the destination, then runs a job that returns the
  // next scripted message. With nothing scripted it reports one file extracted, no warnings, and
  // no wish to have the folder opened.
  void start_extraction(ExtractorApp& app, ExtractPrefs prefs) override {
    extractions.push_back(prefs.destination);
    JobMsg next = extract_results.empty() ? JobMsg{ExtractedMsg{prefs.destination, {}, 1, false}}
                                          : std::move(extract_results.front());
    if (!extract_results.empty()) extract_results.erase(extract_results.begin());
    reset_shared_progress();
    set_running_job(app, *this,
                    JobStart{JobKind::Extracting, "x", [next = std::move(next)]() mutable { return std::move(next); }});
  }
  std::chrono::steady_clock::time_point now() override { return clock; }

  // Stands still until a test moves it, so expiry times can be compared exactly.
  std::chrono::steady_clock::time_point clock{};
  std::vector<UiSound> sounds;
  std::vector<bool> scales;
  std::vector<std::string> opened, listed, passwords, extractions;
  std::vector<JobMsg> listing_results, extract_results;
  bool closed = false;
};

// Lets the stored job finish, then collects it as the next frame would.
void collect(ExtractorApp& app, FakeHost& host) {
  // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
  // next line.
  ASSERT_TRUE(app.job);
  ASSERT_TRUE(wait_until([&] { return app.job->finished(); })) << "the job did not finish";
  finish_background_job(app, host);
}

// Gives the open dialog as a T. On another dialog it records a failure and returns an empty T, so
// the checks after it fail without a crash. The reference points into app.modal and is good only
// until the dialog is replaced.
template <class T>
const T& modal_as(const ExtractorApp& app) {
  static const T none{};
  const T* m = std::get_if<T>(&app.modal);
  EXPECT_NE(m, nullptr) << "dialog tag " << app.modal.index();
  return m ? *m : none;
}

// Gives each test a temporary folder, an environment pointing into it, and a fresh window state
// with its fake host. Members are destroyed in reverse order, so the window state goes before the
// environment and the folder it works with.
class App : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and home both lead into the temporary folder, so the tests neither read nor change
    // those of the user running them.
    env_.set("QUOBRA_GUI_SETTINGS", (tmp_.path() / "settings.txt").string());
    env_.set("HOME", tmp_.path().string());
    // A password left in the environment of the test run could otherwise take the place of the
    // prompt some tests expect.
    env_.unset("QUOBRA_GUI_PASSWORD");
    fs::create_directories(tmp_.path() / "in");
    spit(tmp_.path() / "in/hello.txt", "hello\n");
  }
  // Packs the "in" folder with the real command-line program and returns the archive's path. The
  // options go before the archive name. A failed run is recorded with EXPECT, because ASSERT
  // cannot be used in a function that returns a value.
  fs::path archive(std::string_view name, std::vector<std::string> options = {}) {
    std::vector<std::string> argv{fs::path(QUOBRA_BINARY_DIR "/bin/quobra").string(), "a", "-y", "-m1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((tmp_.path() / name).string());
    argv.push_back((tmp_.path() / "in").string());
    auto run = run_program(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    return tmp_.path() / name;
  }
  TempFolder tmp_;
  ScopedEnv env_;
  ExtractorApp app_;
  FakeHost host_;
};

TEST_F(App, ListedArchiveBecomesTheViewAndARecentEntry) {
  const auto a = archive("a.qob");
  open_file_in_window(app_, host_, a.string(), std::nullopt);
  ASSERT_TRUE(app_.job);
  EXPECT_EQ(app_.job->kind, JobKind::Opening);
  EXPECT_EQ(app_.job->text, "a.qob");
  EXPECT_TRUE(host_.sounds.empty());  // no sound at the start of a listing
  // A second request while the job runs is ignored.
  open_file_in_window(app_, host_, (tmp_.path() / "other.qob").string(), std::nullopt);
  // The fake body returns almost at once, but the job stays in app_.job until it is collected, so
  // the second request meets a running job whatever the timing of the thread.
  EXPECT_EQ(host_.listed.size(), 1u);

  collect(app_, host_);
  ASSERT_TRUE(app_.view);
  // The fake listing does not carry the path, so it comes from the request the window kept while
  // the job ran.
  EXPECT_EQ(app_.view->archive_path, a.string());
  EXPECT_EQ(settings_get("oxtel_recent"), a.string());
  EXPECT_EQ(host_.scales, std::vector<bool>{true});
  EXPECT_EQ(host_.sounds, std::vector<UiSound>{UiSound::Open});
  // The request ends with its listing. The stray ListedMsg below therefore finds no request to
  // answer and leaves the view as it is.
  EXPECT_FALSE(app_.open_request);

  // A listing nobody waits for any more changes nothing.
  apply_job_result(app_, host_, JobKind::Opening, ListedMsg{}, false);
  EXPECT_EQ(app_.view->archive_path, a.string());
}

TEST_F(App, StatementComesBeforeThePasswordAndBothBeforeTheListing) {
  spit(tmp_.path() / "terms.txt", "Be fair.");
  // Encrypted and with a statement, so both steps are due and their order can be seen.
  const auto locked = archive("locked.qob", {"-psecret123", "-legal", (tmp_.path() / "terms.txt").string()});
  open_file_in_window(app_, host_, locked.string(), std::nullopt);
  // The statement is read although no password was given: it must be shown before one is asked
  // for.
  EXPECT_EQ(modal_as<LegalStatementModal>(app_).statement, "Be fair.");
  EXPECT_FALSE(app_.job);

  // Accepted earlier in this process: straight to the password prompt.
  remember_accepted_statement(locked.string(), "Be fair.");
  // The same path and the same text were remembered as accepted, so this second opening passes
  // over the statement.
  open_file_in_window(app_, host_, locked.string(), std::nullopt);
  EXPECT_EQ(modal_as<PasswordPromptModal>(app_).archive_path, locked.string());
  // A first prompt carries no error; one appears only after a password has failed.
  EXPECT_FALSE(modal_as<PasswordPromptModal>(app_).error);
  EXPECT_TRUE(app_.focus_password);

  // With a password the listing starts unprompted; a wrong one shows up only
  // when the listing fails, and keeps the batch.
  app_.batch_queue = {"next.qob"};
  // Set by hand, without starting a batch, to see whether the failed listing below leaves both
  // values alone.
  app_.batch_mode = ShellBatchMode::ExtractHere;
  host_.listing_results.push_back(job_failed({CommandErrorKind::Password, "Wrong password, or the archive is damaged / has been tampered with."}));
  open_file_in_window(app_, host_, locked.string(), SecretString(std::string_view("wrong-one")));
  EXPECT_EQ(host_.passwords.back(), "wrong-one");
  collect(app_, host_);
  const auto& prompt = modal_as<PasswordPromptModal>(app_);
  // The reader's long message is replaced by a short one in the prompt, and the field comes back
  // empty for another try.
  EXPECT_EQ(prompt.error, "Wrong password.");
  EXPECT_EQ(prompt.archive_path, locked.string());
  EXPECT_TRUE(prompt.password.empty());
  // A wrong password can be corrected, so unlike other failed listings it does not end the batch.
  EXPECT_EQ(app_.batch_queue.size(), 1u);
  EXPECT_EQ(app_.batch_mode, ShellBatchMode::ExtractHere);
  EXPECT_EQ(host_.sounds.back(), UiSound::Error);
}

// Every format the program only names gets the message that names it,
// opened or dropped alike: what the file is comes before the legal
// statement, whose reader refuses every file that is not native.
TEST_F(App, FormatsThatAreOnlyNamedSayWhatTheyAre) {
  struct Case {
    const char* file;
    // The lengths are given where a signature contains zero bytes, which would otherwise end the
    // string early. The literal split after \xFD keeps the hex escape from taking in the 7 that
    // follows.
    std::string head;
    const char* format;
  } cases[] = {
      {"x.7z", std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8), "7z"},
      {"x.rar", std::string("Rar!\x1A\x07\x01\x00", 8), "RAR"},
      {"x.xz", std::string("\xFD" "7zXZ\x00\x00\x04", 8), "XZ"},
      {"x.bz2", "BZh91AY&", "bzip2"},
      {"x.zst", std::string("\x28\xB5\x2F\xFD\x04\x00", 6), "Zstandard"},
  };
  for (const auto& c : cases) {
    const auto path = tmp_.path() / c.file;
    // The padding brings the shortest case to 46 bytes, well over the 12 the header peek reads, so
    // no file is turned away as too short before its format is recognised.
    spit(path, c.head + std::string(40, '\0'));
    const std::string message = fmt::format(
        "'{}' is a {} archive. Oxtel reads .qob, ZIP, TAR, TAR.GZ and GZIP archives; for now, open {} files with "
        "the program that made them, such as 7-Zip or PeaZip.",
        path.string(), c.format, c.format);
    for (const bool dropped : {false, true}) {
      // Cleared before each pass, so the dialog checked below comes from this pass and not from
      // the one before.
      app_.modal = NoModal{};
      if (dropped)
        take_dropped_files(app_, host_, {path.string()});
      else
        open_file_in_window(app_, host_, path.string(), std::nullopt);
      // Asserted before the text is looked at, with the file named, so a wrong dialog stops the
      // test at the case that caused it.
      ASSERT_TRUE(std::holds_alternative<MessageModal>(app_.modal)) << c.file;
      EXPECT_EQ(modal_as<MessageModal>(app_).title, "Cannot open the archive") << c.file;
      EXPECT_EQ(modal_as<MessageModal>(app_).text, message) << c.file << (dropped ? " dropped" : " opened");
      EXPECT_FALSE(app_.job);
    }
  }
}

TEST_F(App, ForeignAndUnreadFilesTakeTheirOwnRoads) {
  const auto text = tmp_.path() / "notes.txt";
  spit(text, "plain words, no archive at all\n");
  open_file_in_window(app_, host_, text.string(), std::nullopt);
  EXPECT_EQ(modal_as<MessageModal>(app_).title, "Cannot open the archive");
  EXPECT_EQ(modal_as<MessageModal>(app_).text, "'" + text.string() + "' is not a .qob archive.");
  EXPECT_FALSE(app_.job);

  const auto zip = tmp_.path() / "a.zip";
  ASSERT_EQ(run_program({"/usr/bin/zip", "-qj", zip.string(), (tmp_.path() / "in/hello.txt").string()}).status, 0);
  open_file_in_window(app_, host_, zip.string(), std::nullopt);
  ASSERT_TRUE(app_.job);  // no statement step, never a password
  collect(app_, host_);

  // A later volume opens its first volume.
  const auto first = archive("set.qob");
  // The content is no volume and set.qob was not split: the name alone leads from the later volume
  // to the first.
  spit(tmp_.path() / "set.q03", "volume");
  open_file_in_window(app_, host_, (tmp_.path() / "set.q03").string(), std::nullopt);
  // The path listed is the first volume's, not the one that was asked for.
  EXPECT_EQ(host_.listed.back(), first.string());
  collect(app_, host_);
}

// A placement of a split set that was killed once it had put the first
// name aside is settled before the file is looked at: the first name and a
// later volume's name both open the new set whole, opened or dropped, and
// nothing of the placement is left.
TEST_F(App, AKilledPlacementIsSettledBeforeTheFileIsLookedAt) {
  // Each case builds an old set and a new one, stops the placement of the new set over the old
  // partway, and then opens one name of the set. The real program makes the sets, so the names,
  // the journal and the bytes are those met in use.
  const std::string quobra = QUOBRA_BINARY_DIR "/bin/quobra";
  const fs::path set = tmp_.path() / "set";
  struct Case {
    const char* opened;
    const char* first;  // the set's first name
    bool dropped;
  };
  // The set has eight files, so a.q07 is its last volume. The third case has a self-extractor as
  // its first file, while its later volumes keep the .q names.
  const Case cases[] = {{"a.qob", "a.qob", false}, {"a.q07", "a.qob", false}, {"a.run", "a.run", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.dropped ? "dropped" : "opened", c.opened));
    const bool sfx = std::string_view(c.first).ends_with(".run");
    fs::remove_all(set);
    fs::create_directories(set / "new");
    for (const std::uint64_t seed : {0, 1}) {  // the old set, then the new one
      // The noise file is written anew for each seed, so the old and new sets differ in their
      // bytes and a mix of the two would be noticed. 500000 bytes stored in volumes of 64k fill
      // seven and part of an eighth.
      testing::write_file((tmp_.path() / "in/noise.bin").string(), testing::noise_bytes(500000, seed));
      const fs::path archive = (seed ? set / "new" : set) / "a.qob";
      std::vector<std::string> add{quobra, "a", "-y", "-m0", "-v64k", archive.string(), (tmp_.path() / "in").string()};
      // Goes in after the program and the "a" command, ahead of the other options.
      if (sfx) add.insert(add.begin() + 2, "-sfx");
      auto made = run_program(add);
      ASSERT_EQ(made.status, 0) << made.err;
    }
    const std::string first = (set / c.first).string(), new_first = (set / "new" / c.first).string();
    // What the folder must hold at the end: the first name, the folder "new" and a.q01 to a.q07,
    // nine names in all. A leftover journal or staged file would make the listing longer.
    std::vector<std::string> names{c.first, "new"};
    std::vector<Bytes> new_set;
    for (std::uint32_t n = 1; fs::exists(volume_file_name(new_first, n)); ++n) {
      // Read before the placement starts, because the placement takes these files away from "new".
      new_set.push_back(testing::read_file(volume_file_name(new_first, n)));
      if (n > 1) names.push_back(fmt::format("a.q{:02}", n - 1));
    }
    // Checked because the number of changes given below depends on it: eight files staged and one
    // name put aside make 9.
    ASSERT_EQ(new_set.size(), 8u);
    // Every new file staged, then the first name put aside: 9 changes.
    auto stopped = run_program({QUOBRA_STOPPED_PLACEMENT, new_first, first, "9"});
    ASSERT_EQ(stopped.status, 0) << stopped.err;
    // With the first name gone, a look at the file before settling would find nothing to open.
    ASSERT_FALSE(fs::exists(first));
    ASSERT_TRUE(fs::exists(set / "a.quobra-journal"));

    app_.modal = NoModal{};
    if (c.dropped)
      take_dropped_files(app_, host_, {(set / c.opened).string()});
    else
      open_file_in_window(app_, host_, (set / c.opened).string(), std::nullopt);
    ASSERT_TRUE(app_.job) << modal_as<MessageModal>(app_).text;
    // Whichever name was opened, the listing runs on the first name of the set.
    EXPECT_EQ(host_.listed.back(), first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing::list_folder(set.string()), names);
    // Volume 1 is the first name and volume 8 is a.q07; both they and those between must hold the
    // new bytes.
    for (std::uint32_t n = 1; n <= new_set.size(); ++n)
      EXPECT_EQ(testing::read_file(volume_file_name(first, n)), new_set[n - 1]) << n;
    // The job must be gone before the next case, since a request made while one runs is ignored.
    collect(app_, host_);
  }
}

TEST_F(App, CancelGivesOnlyTheToastWhateverTheBodyReturned) {
  const auto a = archive("a.qob");
  app_.batch_queue = {"b.qob"};
  app_.batch_mode = ShellBatchMode::ExtractTo;
  host_.listing_results.push_back(job_failed({CommandErrorKind::Damaged, "CRC mismatch"}));
  open_file_in_window(app_, host_, a.string(), std::nullopt);
  ASSERT_TRUE(app_.job);
  // Waits without collecting, so the cancel arrives after the body has returned its failure. The
  // result is then dropped for the flag, not because the body noticed it.
  ASSERT_TRUE(wait_until([&] { return app_.job->finished(); })) << "the listing did not finish";
  CANCEL_REQUESTED.store(true);
  // Moves the clock off its start, so the expiry is seen to be counted from now: 100 s plus 4 s.
  host_.clock = std::chrono::steady_clock::time_point(100s);
  finish_background_job(app_, host_);
  // The flag is shared by the whole process and would cancel the jobs of later tests.
  CANCEL_REQUESTED.store(false);
  EXPECT_TRUE(std::holds_alternative<NoModal>(app_.modal));
  ASSERT_TRUE(app_.toast);
  EXPECT_EQ(app_.toast->text, "Cancelled.");
  EXPECT_EQ(app_.toast->expires, host_.clock + 4s);
  EXPECT_FALSE(app_.toast->folder);
  EXPECT_EQ(host_.sounds.back(), UiSound::Cancel);
  EXPECT_FALSE(app_.open_request);
  // A cancel ends the batch as well: b.qob is not opened next.
  EXPECT_TRUE(app_.batch_queue.empty());
  EXPECT_FALSE(app_.batch_mode);
}

// A settings file that cannot take a value is said once, in a dialog, when
// no other dialog holds the window; the window goes on with
// its own values.
TEST_F(App, SettingsThatCannotBeSavedAreSaidOnce) {
  // A folder stands where the settings file should be, so writing the file fails whoever runs the
  // test.
  const fs::path folder_as_file = tmp_.path() / "settings-folder";
  fs::create_directories(folder_as_file);
  env_.set("QUOBRA_GUI_SETTINGS", folder_as_file.string());
  show_settings_unsaved_notice(app_, host_);
  EXPECT_TRUE(std::holds_alternative<NoModal>(app_.modal)) << "nothing was written yet";
  EXPECT_FALSE(settings_set("oxtel_details", "0"));
  app_.modal = AboutModal{};
  // The notice is held back while the About dialog is open, not lost: the same call below shows it
  // once the dialog has gone.
  show_settings_unsaved_notice(app_, host_);
  EXPECT_TRUE(std::holds_alternative<AboutModal>(app_.modal)) << "another dialog is never replaced";
  app_.modal = NoModal{};
  show_settings_unsaved_notice(app_, host_);
  const auto& shown = modal_as<MessageModal>(app_);
  EXPECT_EQ(shown.title, "Settings cannot be saved");
  EXPECT_EQ(shown.text, "Settings cannot be saved: changes last until the window closes.");
  app_.modal = NoModal{};
  // A second failed write after the notice must not bring it up again.
  EXPECT_FALSE(settings_set("oxtel_details", "1"));
  show_settings_unsaved_notice(app_, host_);
  EXPECT_TRUE(std::holds_alternative<NoModal>(app_.modal)) << "said once";
  // The value that could not be saved is still the one read back in this process.
  EXPECT_EQ(settings_get("oxtel_details"), "1");
}

TEST_F(App, WarningsShowEightLinesAndTheRestCounted) {
  auto warnings = [](int n) {
    std::vector<std::string> w;
    for (int i = 1; i <= n; ++i) w.push_back("w" + std::to_string(i));
    return w;
  };
  // The message asks for the folder to be opened, but with warnings there is no toast and no
  // folder, only the dialog. Of eleven warnings eight are shown and 11 - 8 = 3 are counted.
  apply_job_result(app_, host_, JobKind::Extracting, ExtractedMsg{"/d", warnings(11), 11, true}, false);
  EXPECT_EQ(modal_as<MessageModal>(app_).title, "Extracted, with warnings");
  EXPECT_EQ(modal_as<MessageModal>(app_).text, "w1\nw2\nw3\nw4\nw5\nw6\nw7\nw8\n… (+3)");
  EXPECT_FALSE(app_.toast);
  EXPECT_TRUE(host_.opened.empty());
  // The limit itself: eight warnings fit, so no counting line is added.
  apply_job_result(app_, host_, JobKind::Extracting, ExtractedMsg{"/d", warnings(8), 8, true}, false);
  EXPECT_EQ(modal_as<MessageModal>(app_).text, "w1\nw2\nw3\nw4\nw5\nw6\nw7\nw8");

  // Without warnings the result is a toast, and the last field decides whether the folder is
  // opened.
  apply_job_result(app_, host_, JobKind::Extracting, ExtractedMsg{"/d", {}, 1, true}, false);
  ASSERT_TRUE(app_.toast);
  EXPECT_EQ(app_.toast->text, "1 file extracted to /d");
  EXPECT_EQ(app_.toast->folder, "/d");
  EXPECT_EQ(host_.opened, std::vector<std::string>{"/d"});
  apply_job_result(app_, host_, JobKind::Extracting, ExtractedMsg{"/e", {}, 3, false}, false);
  EXPECT_EQ(app_.toast->text, "3 files extracted to /e");
  // Still the one opening from the result before: this one did not ask for it.
  EXPECT_EQ(host_.opened.size(), 1u);
}

TEST_F(App, ExtractHereBatchRunsThroughAndEndsOnAWarning) {
  const auto a = archive("a.qob"), b = archive("b.qob"), c = archive("c.qob");
  fs::create_directories(tmp_.path() / "folder");
  // All three extracted one after another; the window closes after the third.
  app_.batch_mode = ShellBatchMode::ExtractHere;
  // The folder between the archives is no regular file, so the batch passes over it without a job
  // of its own.
  app_.batch_queue = {a.string(), (tmp_.path() / "folder").string(), b.string(), c.string()};
  ASSERT_TRUE(open_next_batch_archive(app_, host_));
  // Three archives need a listing and an extraction each, six jobs in all. The window closing ends
  // the loop early, since there is then no job to collect.
  for (int step = 0; step < 6 && !host_.closed; ++step) collect(app_, host_);
  EXPECT_TRUE(host_.closed);
  // Extracting here means into the folder the archive lies in, the same for all three.
  EXPECT_EQ(host_.extractions, (std::vector<std::string>{tmp_.path().string(), tmp_.path().string(), tmp_.path().string()}));

  // A warning in the second stops the batch, and the window leaves batch
  // mode, so the next archive it opens is shown, not extracted unasked.
  ExtractorApp app;
  FakeHost host;
  app.batch_mode = ShellBatchMode::ExtractTo;
  app.batch_queue = {a.string(), b.string(), c.string()};
  // The first extraction is clean and lets the batch go on; the second has a warning and must stop
  // it.
  host.extract_results.push_back(ExtractedMsg{"x", {}, 1, false});
  host.extract_results.push_back(ExtractedMsg{"x", {"damaged entry"}, 1, false});
  ASSERT_TRUE(open_next_batch_archive(app, host));
  // Four jobs: listing and extracting a, then listing and extracting b. After them no job may be
  // waiting for c.
  for (int step = 0; step < 4 && app.job; ++step) collect(app, host);
  EXPECT_FALSE(host.closed);
  // In this mode the destination is a folder beside the archive, named after it without its
  // extension: a.qob goes to "a".
  EXPECT_EQ(host.extractions, (std::vector<std::string>{(tmp_.path() / "a").string(), (tmp_.path() / "b").string()}));
  EXPECT_EQ(modal_as<MessageModal>(app).text, "damaged entry");
  EXPECT_TRUE(app.batch_queue.empty());
  EXPECT_FALSE(app.batch_mode);
  open_file_in_window(app, host, c.string(), std::nullopt);
  collect(app, host);
  // The archive opened by hand is listed but not extracted, so the count stays at the two from the
  // batch.
  EXPECT_EQ(host.extractions.size(), 2u);
  EXPECT_EQ(host.scales.back(), true);
}

// A batch's destination keeps the bytes of the archive's folder and name:
// their display form would name another folder, made anew beside it.
TEST_F(App, ABatchExtractsBesideAnArchiveWhoseFolderAndNameAreNotUtf8) {
  // Neither \xff nor \xfe can occur in UTF-8, so a path turned into display text and back would
  // not come out the same.
  const fs::path odd = tmp_.path() / "odd\xff";
  fs::create_directories(odd);
  fs::rename(archive("a.qob"), odd / "a\xfe.qob");
  for (ShellBatchMode mode : {ShellBatchMode::ExtractHere, ShellBatchMode::ExtractTo}) {
    ExtractorApp app;
    FakeHost host;
    app.batch_mode = mode;
    app.batch_queue = {(odd / "a\xfe.qob").string()};
    ASSERT_TRUE(open_next_batch_archive(app, host));
    // Two jobs are enough, the listing and the extraction; the bound keeps a batch that does not
    // close from looping on.
    for (int step = 0; step < 4 && !host.closed; ++step) collect(app, host);
    EXPECT_EQ(host.extractions,
              std::vector<std::string>{(mode == ShellBatchMode::ExtractHere ? odd : odd / "a\xfe").string()});
  }
}

// Each way runs on a window state of its own that is in batch mode with one archive queued, and
// must leave neither the mode nor the queue behind.
TEST_F(App, EveryWayABatchStopsLeavesBatchMode) {
  const auto a = archive("a.qob");
  struct Way {
    const char* name;
    std::function<void(ExtractorApp&, FakeHost&)> stop;
  } ways[] = {
      {"listing failed", [](ExtractorApp& app, FakeHost& host) {
         apply_job_result(app, host, JobKind::Opening, job_failed({CommandErrorKind::Damaged, "bad"}), false);
       }},
      {"extraction failed", [](ExtractorApp& app, FakeHost& host) {
         apply_job_result(app, host, JobKind::Extracting, job_failed({CommandErrorKind::Fatal, "disk"}), false);
       }},
      {"cancelled", [](ExtractorApp& app, FakeHost& host) {
         // The last argument says that the job was cancelled.
         apply_job_result(app, host, JobKind::Extracting, job_failed({CommandErrorKind::Fatal, "Cancelled."}), true);
       }},
      {"statement refused", [](ExtractorApp& app, FakeHost&) { end_batch(app); }},
      {"nothing left", [](ExtractorApp& app, FakeHost& host) {
         // Replaces the queue with a path that does not exist, so there is nothing to open and the
         // call reports false.
         app.batch_queue = {"/nonexistent/x.qob"};
         EXPECT_FALSE(open_next_batch_archive(app, host));
       }},
  };
  for (const Way& way : ways) {
    ExtractorApp app;
    FakeHost host;
    app.batch_mode = ShellBatchMode::ExtractHere;
    // Something is queued beforehand, so an empty queue afterwards shows that it was cleared.
    app.batch_queue = {a.string()};
    way.stop(app, host);
    EXPECT_FALSE(app.batch_mode) << way.name;
    EXPECT_TRUE(app.batch_queue.empty()) << way.name;
  }
}

// A batch archive whose opening ends in a dialog instead of a listing ends
// the batch there, as a failed listing does: the archives after it are not
// extracted, and the archive the user opens next, from the start screen or
// dropped over the message, is shown, not extracted with the window closing.
TEST_F(App, ABatchArchiveThatOpensADialogEndsTheBatch) {
  const auto good = archive("good.qob");
  const auto bad = tmp_.path() / "bad.qob";
  spit(bad, "plain words, no archive at all\n");
  const auto bank = tmp_.path() / "hall.lib";
  // Enough of a library for the window to recognise it and show its details, though it holds
  // nothing to extract.
  spit(bank, "TRESOLO1{\"count\":1,\"author\":\"Bo\"}\n");
  struct Case {
    const char* name;
    fs::path first;
    bool (*shown)(const Modal&);
    // The library is not followed by a drop, because drops are taken over a message but ignored
    // over other dialogs.
    bool next_dropped;
  } cases[] = {
      {"not an archive, next opened", bad, [](const Modal& m) { return std::holds_alternative<MessageModal>(m); }, false},
      {"not an archive, next dropped", bad, [](const Modal& m) { return std::holds_alternative<MessageModal>(m); }, true},
      {"a reverb library", bank, [](const Modal& m) { return std::holds_alternative<LibraryInfoModal>(m); }, false},
  };
  for (const Case& c : cases) {
    // Three cases in three modes give nine runs, each with a fresh window state.
    for (ShellBatchMode mode : {ShellBatchMode::Extract, ShellBatchMode::ExtractHere, ShellBatchMode::ExtractTo}) {
      ExtractorApp app;
      FakeHost host;
      app.batch_mode = mode;
      app.batch_queue = {c.first.string(), good.string()};
      // True although no listing started: the archive was dealt with by a dialog, and the good one
      // after it must stay untouched.
      ASSERT_TRUE(open_next_batch_archive(app, host)) << c.name;
      EXPECT_TRUE(c.shown(app.modal)) << c.name << ", dialog tag " << app.modal.index();
      EXPECT_FALSE(app.job) << c.name;
      EXPECT_TRUE(app.batch_queue.empty()) << c.name;
      EXPECT_FALSE(app.batch_mode) << c.name;

      if (c.next_dropped) {
        take_dropped_files(app, host, {good.string()});
      } else {
        // Stands for the user closing the dialog before opening the next file.
        app.modal = NoModal{};
        open_file_in_window(app, host, good.string(), std::nullopt);
      }
      collect(app, host);
      ASSERT_TRUE(app.view) << c.name;
      EXPECT_EQ(app.view->archive_path, good.string()) << c.name;
      // Collecting the listing must not have started an extraction, as it would with the batch
      // mode still set.
      EXPECT_FALSE(app.job) << c.name;
      EXPECT_TRUE(std::holds_alternative<NoModal>(app.modal)) << c.name;  // not the EXTRACT TO dialog either
      EXPECT_TRUE(host.extractions.empty()) << c.name;
      EXPECT_FALSE(host.closed) << c.name;
      // One change of scale in the whole run, made when the good archive is listed; the dialog
      // before it made none.
      EXPECT_EQ(host.scales, std::vector<bool>{true}) << c.name;
    }
  }
}

TEST_F(App, ExtractModeListingOpensTheDialogWithAProposedFolder) {
  // No extension: the proposed folder is never the archive's own path.
  const auto a = tmp_.path() / "photos";
  // Without an extension to take off, the proposed folder would have the archive's own name, where
  // a file already lies. So "-files" is added: photos becomes photos-files.
  fs::rename(archive("photos.qob"), a);
  app_.batch_mode = ShellBatchMode::Extract;
  app_.batch_queue = {a.string()};
  // Both settings are given values that the dialog must then start with: skip for existing files,
  // and not showing the files afterwards.
  settings_set("oxtel_exists", "skip");
  settings_set("oxtel_show", "0");
  ASSERT_TRUE(open_next_batch_archive(app_, host_));
  collect(app_, host_);
  const auto& dialog = modal_as<ExtractToModal>(app_);
  EXPECT_EQ(dialog.destination, (tmp_.path() / "photos-files").string());
  EXPECT_EQ(dialog.exists_choice, ExistsChoice::Skip);
  EXPECT_FALSE(dialog.show_files);
  EXPECT_TRUE(dialog.keep_folders);
  EXPECT_FALSE(dialog.selection);
  // The mode ends as the dialog opens, so a listing made later does not bring the dialog up again.
  EXPECT_FALSE(app_.batch_mode);
  // The listing plays its sound first and the dialog its own after it.
  EXPECT_EQ(host_.sounds, (std::vector<UiSound>{UiSound::Open, UiSound::Pop}));
}

TEST_F(App, OtherResults) {
  apply_job_result(app_, host_, JobKind::Testing, TestedMsg{}, false);
  EXPECT_EQ(modal_as<MessageModal>(app_).title, "The archive is intact");
  EXPECT_TRUE(modal_as<MessageModal>(app_).success);
  // The text says "Cancelled." but the flag is false, and the flag decides: this is shown as a
  // failed test.
  apply_job_result(app_, host_, JobKind::Testing, job_failed({CommandErrorKind::Damaged, "Cancelled."}), false);
  EXPECT_EQ(modal_as<MessageModal>(app_).title, "The archive is damaged");
  apply_job_result(app_, host_, JobKind::Deleting, DeletedMsg{{}, 3, std::nullopt}, false);
  EXPECT_EQ(app_.toast->text, "3 items deleted from the archive.");
  apply_job_result(app_, host_, JobKind::Deleting, DeletedMsg{{}, 1, std::nullopt}, false);
  EXPECT_EQ(app_.toast->text, "1 item deleted from the archive.");
  apply_job_result(app_, host_, JobKind::Reading, OpenCopyReadyMsg{"/tmp/x.txt", true}, false);
  EXPECT_EQ(host_.opened.back(), "/tmp/x.txt");
  // Without a self-extractor its result is dropped.
  apply_job_result(app_, host_, JobKind::Extracting, SfxExtractedMsg{"/d", {}}, false);
  app_.sfx = SfxState{};
  // A message from an earlier try must go away once an extraction succeeds.
  app_.sfx->message = "old";
  apply_job_result(app_, host_, JobKind::Extracting, SfxExtractedMsg{"/d", {}}, false);
  EXPECT_EQ(app_.sfx->done_folder, "/d");
  EXPECT_FALSE(app_.sfx->message);
  EXPECT_EQ(host_.opened.back(), "/d");
}

// An exception that left a std::thread would end the program, so it has to become a failed result.
// The dialog takes its title from the kind of job and shows a fixed text, not the "x" that was
// thrown.
TEST_F(App, AThrowingBodyIsAnInternalError) {
  reset_shared_progress();
  set_running_job(app_, host_, JobStart{JobKind::Testing, "t", []() -> JobMsg { throw std::runtime_error("x"); }});
  // This kind of job plays a sound as it starts, unlike a listing.
  EXPECT_EQ(host_.sounds, std::vector<UiSound>{UiSound::Start});
  collect(app_, host_);
  EXPECT_EQ(modal_as<MessageModal>(app_).title, "The archive is damaged");
  EXPECT_EQ(modal_as<MessageModal>(app_).text, "Internal error.");
}

TEST_F(App, ClosingCancelsAndJoinsEveryWorker) {
  // Counted up from three threads. They hold it by reference, so they must be joined before the
  // test returns.
  std::atomic<int> ended{0};
  auto waits_for_cancel = [&ended]() -> JobMsg {
    // A wait that runs out of time is not counted, so the total shows how many workers really saw
    // the cancel.
    if (wait_until([] { return CANCEL_REQUESTED.load(); })) ++ended;
    return job_failed({CommandErrorKind::Fatal, "Cancelled."});
  };
  reset_shared_progress();
  set_running_job(app_, host_, JobStart{JobKind::Extracting, "1", waits_for_cancel});
  // A newer job replaces it: the old one is kept, not detached.
  set_running_job(app_, host_, JobStart{JobKind::Extracting, "2", waits_for_cancel});
  app_.workers.adopt(std::thread([&ended] {
    if (wait_until([] { return CANCEL_REQUESTED.load(); })) ++ended;
  }));
  // The replaced job and the adopted thread; the current job is held apart, in app_.job.
  EXPECT_EQ(app_.workers.size(), 2u);
  finish_background_job(app_, host_);  // nothing has finished: nothing blocks
  EXPECT_TRUE(app_.job);
  exit_extractor_app(app_);
  // Read straight after the exit call: all three can be counted only if it raised the cancel and
  // waited for them.
  EXPECT_EQ(ended.load(), 3);
  EXPECT_FALSE(app_.job);
  EXPECT_EQ(app_.workers.size(), 0u);
  CANCEL_REQUESTED.store(false);
}

// The name after the last slash counts, cut at its last dot, in any mix of cases. "a.tar.Qob" ends
// in Qob and passes; "/x/.qob" has nothing before the dot and fails; "/x/a.qob.txt" ends in txt
// and fails.
TEST(FileDrops, OnlyANameWithSomethingBeforeItsLastDotEndingInQobCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"/x/b.QOB", true}, {"b.qob", true}, {"a.tar.Qob", true}, {"/x/.qob", false}, {".qob", false},
      {"/x/a.txt", false}, {"qob", false}, {"..", false}, {"/x/a.qob.txt", false}, {"/x/a.", false},
  };
  for (auto [path, expected] : cases) EXPECT_EQ(has_qob_extension(path), expected) << path;
}

TEST_F(App, DropsOpenTheFirstQobOrAnArchiveTheProbeReads) {
  const auto b = archive("b.QOB");
  const auto a_txt = tmp_.path() / "a.txt";
  spit(a_txt, "not an archive\n");
  // The text file comes first, but a path with the archive extension goes before it.
  take_dropped_files(app_, host_, {a_txt.string(), b.string()});
  EXPECT_EQ(host_.listed, std::vector<std::string>{b.string()});
  // Nothing is taken while the listing runs, not even remembered.
  take_dropped_files(app_, host_, {b.string()});
  EXPECT_EQ(host_.listed.size(), 1u);
  collect(app_, host_);

  const auto tar = tmp_.path() / "a.tar";
  ASSERT_EQ(run_program({"/usr/bin/tar", "-cf", tar.string(), "-C", tmp_.path().string(), "in"}).status, 0);
  // Neither name ends in .qob, so the first path is probed and the one after it is left alone.
  take_dropped_files(app_, host_, {tar.string(), a_txt.string()});
  EXPECT_EQ(host_.listed.back(), tar.string());
  collect(app_, host_);

  // A file named ".qob" is probed like any other first path.
  const auto dot_qob = tmp_.path() / ".qob";
  spit(dot_qob, "text");
  take_dropped_files(app_, host_, {dot_qob.string()});
  // Still the two listings from before: the probe found no archive, so a message came up instead.
  EXPECT_EQ(host_.listed.size(), 2u);
  EXPECT_EQ(modal_as<MessageModal>(app_).title, "This is not an archive Oxtel can open");
  // Over a message a drop is taken; over another dialog it is ignored.
  take_dropped_files(app_, host_, {b.string()});
  EXPECT_EQ(host_.listed.size(), 3u);
  collect(app_, host_);
  app_.modal = AboutModal{};
  take_dropped_files(app_, host_, {b.string()});
  EXPECT_EQ(host_.listed.size(), 3u);
  // The dialog is cleared so that the self-extractor state alone stands in the way of the drop.
  app_.modal = NoModal{};
  app_.sfx.emplace();
  take_dropped_files(app_, host_, {b.string()});
  EXPECT_EQ(host_.listed.size(), 3u);
}

TEST_F(App, HoverSoundPlaysOncePerDrag) {
  // One call stands for one frame. The sound belongs to the change from false to true, which
  // happens at the second and the sixth value, so it plays twice.
  for (bool hovering : {false, true, true, true, false, true}) follow_file_hover(app_, host_, hovering);
  EXPECT_EQ(std::ranges::count(host_.sounds, UiSound::Hover), 2);
  EXPECT_TRUE(app_.files_hovering);
}

}  // namespace
}  // namespace quobra
