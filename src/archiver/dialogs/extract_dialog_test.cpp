/*
 * Checks the extraction dialog's texts, its rule for offering Extract and its painted views, by
 * running window frames and reading back what was painted. ExtractHarness opens the dialog through
 * start-up switches and lets a test change the first look before the first frame; the test then
 * clicks, presses keys and runs more frames. A job is either the window's real extraction or a
 * scripted one that waits for `release` or the cancel flag. A frame has to run before a finished
 * job is collected, so until_finished keeps drawing. The cancel flag and the current language
 * outlive a harness, so run_scripted clears the first and a guard accompanies changes to the
 * second.
 */
#include "archiver/dialogs/extract_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "archiver/dialogs/dialog_test_harness.h"
#include "archiver/extract_job.h"
#include "commands/add_command.h"
#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "legal/legal_statement.h"
#include "qob_archive/protected_archive_for_tests.h"
#include "settings/test_environment.h"
#include "textshape/text_shaper.h"
#include "util/progress_state.h"
#include "window_kit/form_widgets.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing_support::DialogHarness;
using toolkit::PaintKind;
using toolkit::Vec2;

// Fixed points inside the two buttons. Tests also click kExtractGo when no Extract button is
// drawn, to prove that nothing reacts there, so the point cannot be looked up from the painted
// text.
constexpr Vec2 kExtractGo{365, 512};
constexpr Vec2 kCancel{115, 530};

// Sizes use decimal units: 12,300,000 bytes read as 12.3 MB. The volume part appears for a set of
// 3, but not for a count of 1 or 0.
TEST(ExtractTexts, SizeSummaryAndResult) {
  EXPECT_EQ(extract_size_summary(12'300'000, 1), "12.3 MB");
  EXPECT_EQ(extract_size_summary(12'300'000, 3), "12.3 MB  ·  3 volumes");
  EXPECT_EQ(extract_size_summary(0, 0), "0 B");
  struct Case {
    std::uint64_t files;
    const char* text;
  } cases[] = {{0, "0 files extracted to /d"}, {1, "1 file extracted to /d"}, {2, "2 files extracted to /d"}};
  for (const auto& c : cases) EXPECT_EQ(extract_result_text(c.files, "/d"), c.text);
}

// In Arabic the line runs from the right and each value keeps its own order:
// "3.0 MB" and the volume count never mix with the word after them.
TEST(ExtractTexts, ArabicSummaryKeepsItsValuesWhole) {
  testing_support::LanguageGuard guard;
  CURRENT_LANGUAGE = 4;
  const std::string summary = extract_size_summary(3'000'000, 3);
  // visual_order gives the characters as they stand on screen from left to right, so a higher
  // index in `shown` means further to the right.
  const std::u32string shown = visual_order(summary);
  EXPECT_TRUE(is_right_to_left_line(summary));
  EXPECT_NE(shown.find(U"3.0 MB"), std::u32string::npos) << summary;
  // From the right: the size, the count, then the word.
  EXPECT_GT(shown.find(U"3.0 MB"), shown.find(U"3 "));
  // 25 of 100 done in 3 seconds leaves 3 × 75 / 25 = 9 seconds, so this line also carries a time.
  // Only the percentage is checked for keeping its order.
  const std::string progress = extract_progress_line(25, 100, 3);
  EXPECT_NE(visual_order(progress).find(U"25 %"), std::u32string::npos) << progress;
}

// The time left is the elapsed time × what remains / what is done. 25 of 100 in 10 s gives 10 × 75
// / 25 = 30 s; 1 of 100 in 60 s gives 5940 s, shown as 1.6 h; 50 of 100 in 100 s gives 100 s,
// shown as 1.7 min. With nothing done the division has no meaning, and at or past the total
// nothing remains, so those lines end after the percentage.
TEST(ExtractTexts, ProgressLine) {
  struct Case {
    std::uint64_t done, total;
    double elapsed;
    const char* line;
  } cases[] = {
      {25, 100, 10, "EXTRACTING  25 %  ·  30 s left"},
      {0, 0, 10, "EXTRACTING  0 %"},
      {0, 100, 10, "EXTRACTING  0 %"},        // nothing done yet: no time left to tell
      {100, 100, 10, "EXTRACTING  100 %"},    // done reached the total
      {150, 100, 10, "EXTRACTING  100 %"},    // counted past the total
      {1, 100, 60, "EXTRACTING  1 %  ·  1.6 h left"},
      {50, 100, 100, "EXTRACTING  50 %  ·  1.7 min left"},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_progress_line(c.done, c.total, c.elapsed), c.line) << c.done;
  EXPECT_EQ(extract_percentage(0, 0), 0);
  // Compares doubles exactly. This holds when the product is taken first, 1 × 100 / 3; dividing
  // first could round to a neighbouring value.
  EXPECT_EQ(extract_percentage(1, 3), 100.0 / 3);
}

// Starts from a state that passes and breaks one condition at a time. A default state counts as
// approved and not encrypted, so a destination alone is enough for the first check.
TEST(ExtractRules, ExtractIsOfferedOnlyWhenEverythingIsThere) {
  ExtractDialogState s;
  s.destination = "/d";
  EXPECT_TRUE(extract_allowed(s, false));
  EXPECT_FALSE(extract_allowed(s, true)) << "a compression runs";
  // Spaces and tabs alone count as no destination, because the rule looks at the trimmed text.
  s.destination = " \t ";
  EXPECT_FALSE(extract_allowed(s, false));
  s.destination = "/d";
  s.approved = false;
  EXPECT_FALSE(extract_allowed(s, false));
  s.approved = true;
  // From here a password is required too; the approval and the destination are already back in
  // place, so the refusal can only come from the empty password.
  s.encrypted = true;
  EXPECT_FALSE(extract_allowed(s, false));
  s.password = SecretString(std::string_view("pw"));
  EXPECT_TRUE(extract_allowed(s, false));
  EXPECT_EQ(trimmed_destination("  /home/u/out \n"), "/home/u/out");
}

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  return testing::read_text(path.string());
}

// The Extract dialog opened by the start-up switches on `archive`. The first
// look is the window's own; `shape` changes it before the first frame, as
// if the archive had been so. Jobs are either the window's real extraction
// (the Extract button) or a scripted one put in its place, which waits until
// it is released or the cancel flag is set.
struct ExtractHarness {
  // Set by the test's thread and polled by the scripted job on its worker, hence atomic.
  std::atomic<bool> release{false};
  // Empty means that the chooser was cancelled, which is also how each harness starts.
  std::optional<fs::path> chosen;  // what the folder chooser answers
  std::vector<std::string> chooser_titles;
  std::vector<std::string> chooser_starts;
  // Declared last, so it is destroyed first: the window's actions hold a pointer to this harness
  // and use the members above.
  std::unique_ptr<DialogHarness> harness;

  // The order matters: the actions go into the window as it is built, the window takes its first
  // look at the archive, `shape` then edits that look, and only after that is a frame drawn. A
  // test that edits look() later must run another frame before it reads the painting.
  explicit ExtractHarness(std::function<void(ExtractDialogState&)> shape = {},
                          std::map<std::string, std::string> switches = {},
                          const std::string& archive = "/home/u/photos.qob") {
    ArchiverActions actions;
    actions.choose_extraction_folder = [this](std::string_view title, const std::string& start) {
      chooser_titles.emplace_back(title);
      chooser_starts.push_back(start);
      return chosen;
    };
    // Stands for the window's compression: a start-up list of files starts one.
    actions.compress_into_destination = [](ArchiverApp& app, const std::vector<std::string>&) {
      app.job.state = CompressJob::State::Running;
    };
    // emplace leaves an existing key alone, so a test that passes one of these switches itself
    // keeps its own value.
    switches.emplace("QUOBRA_GUI_MODAL", "extract");
    switches.emplace("QUOBRA_GUI_ARCHIVE", archive);
    harness = std::make_unique<DialogHarness>(switches, std::move(actions));
    ExtractDialogState& first = *harness->app->dialog.extract;
    // The default archive gets its destination and size by hand. The destination has blanks around
    // it, so the tests also run with text that needs trimming. For any other path the values of
    // the window's first look stay, unless `shape` changes them.
    if (archive == "/home/u/photos.qob") {
      first.destination = "  /home/u/photos ";
      first.total_size = 12'300'000;
    }
    if (shape) shape(first);
    harness->frame();
  }
  // The scripted job reads `release` through this harness, so it must have ended before the
  // members go. Releasing it first lets its loop finish; the registry then joins it.
  ~ExtractHarness() {
    release.store(true);
    harness->app->workers.cancel_and_join_all();
  }
  // Needs an open dialog. The cast to a reference throws std::bad_cast when the open dialog is of
  // another kind, so a test stops there instead of reading a wrong state.
  ExtractDialogSession& state() { return dynamic_cast<ExtractDialogSession&>(*harness->app->dialog_state); }
  ExtractDialogState& look() { return *state().look; }
  // Compares the whole text of one paint call. "Extract" is therefore not found in "Extracted,
  // with warnings" or in "EXTRACTING  0 %", which the checks for a missing button depend on.
  bool shows(std::string_view text) {
    for (const auto& call : harness->painted().calls())
      if (call.kind == PaintKind::Text && call.text == text) return true;
    return false;
  }
  // The centre of the first text painted exactly so, used as the point to click on a button with
  // that label; empty when it is not painted.
  std::optional<Vec2> where(std::string_view text) {
    for (const auto& call : harness->painted().calls())
      if (call.kind == PaintKind::Text && call.text == text) return call.rect.centre();
    return std::nullopt;
  }
  // A scripted job in the place of the one Extract starts, on the window's registry.
  void run_scripted(ExtractOutcome outcome, bool throws = false) {
    // The flag is shared by the whole process and may still be set from an earlier cancel, which
    // would end this job at once with "Cancelled.".
    CANCEL_REQUESTED.store(false);
    auto thread = BackgroundJob<ExtractOutcome>::start([this, outcome, throws]() -> ExtractOutcome {
      while (!release.load() && !CANCEL_REQUESTED.load()) std::this_thread::yield();
      // Checked before the cancel flag, so a throwing job throws however its wait ended.
      if (throws) throw std::runtime_error("broken");
      // Cancel wins over release: when both are set, the job reports the cancel and drops the
      // scripted outcome.
      if (CANCEL_REQUESTED.load()) return ExtractFailed{tr("Cancelled.")};
      return outcome;
    });
    ASSERT_TRUE(thread);
    RunningExtraction running;
    running.thread = *thread;
    // The registry gets one function that asks the job to stop and one that waits for its end. The
    // second captures its own copy of the job's handle, because `running` is moved into the look
    // just below.
    running.worker = harness->app->workers.add(
        {[] { CANCEL_REQUESTED.store(true); }, [t = running.thread] { t->wait(); }});
    running.started = std::chrono::steady_clock::now();
    look().started = running.started;
    look().job = std::move(running);
    // Draws the running view, so that a test can read it or click in it straight away.
    harness->frame();
  }
  // Frames until the job has been collected.
  void until_finished() {
    // Each turn draws a frame, since that is where a finished job is collected. The limit turns a
    // job that never ends into a failed check instead of a hanging test. The dialog state is
    // tested before look(), which dereferences it.
    for (int i = 0; i < 100000 && harness->app->dialog_state && look().job; ++i) {
      harness->frame();
      std::this_thread::yield();
    }
    ASSERT_FALSE(look().job) << "the job never ended";
  }
};

// A small archive of one file, written by the add executor.
void make_archive(const fs::path& archive, const fs::path& file) {
  // Stores the file by its name alone, without its folders, so that it comes out directly under
  // the destination, as in `out/notes.txt`.
  JobOptions o;
  o.archive_path = archive.string();
  o.names.push_back(file.string());
  o.level_mode = LevelMode::Zstd;
  o.zstd_level = 1;
  o.quiet = true;
  o.path_mode = PathMode::NamesOnly;
  o.overwrite_mode = OverwriteMode::Overwrite;
  auto made = create_archive(o);
  ASSERT_TRUE(made) << made.error().message;
}

TEST(ExtractDialog, OpensWithTheWindowsFirstLook) {
  ExtractHarness h;
  EXPECT_TRUE(h.shows("photos.qob"));
  EXPECT_TRUE(h.shows("12.3 MB"));
  EXPECT_TRUE(h.shows("DESTINATION FOLDER"));
  EXPECT_FALSE(h.shows("PASSWORD"));
  EXPECT_TRUE(h.shows("Extract"));
  // Compares the pointers, not the contents: a change made through the dialog has to be visible to
  // the window and the other way round.
  EXPECT_EQ(h.state().look, h.harness->app->dialog.extract) << "one first look, shared with the window";
  h.run_scripted(ExtractSucceeded{"/out", 1, {}});
  EXPECT_FALSE(h.shows("Extract")) << "no Extract button while it runs";
  EXPECT_TRUE(h.shows("EXTRACTING  0 %"));
  h.release.store(true);
  h.until_finished();
  h.harness->frame();
  EXPECT_TRUE(h.shows("1 file extracted to /out"));
  EXPECT_TRUE(h.shows("Open folder"));
  EXPECT_FALSE(h.shows("Extracted, with warnings"));
  EXPECT_EQ(h.harness->app->workers.size(), 0u) << "the collected job leaves the registry";
}

// The frame that collects the job's end draws what follows from it: the
// finished view, with nothing of the form left (no Extract under the
// pointer for a second click), and asks for the next frame. A click on
// Extract's place while the job runs finds no control there.
TEST(ExtractDialog, TheFrameThatCollectsTheEndDrawsTheFinishedView) {
  // The scripted job waits for `release`, so the click on Extract's old place surely falls within
  // the run. A registry that still holds one worker shows that no second job was added.
  ExtractHarness h;
  h.run_scripted(ExtractSucceeded{"/out", 3, {}});
  h.harness->click(kExtractGo);
  EXPECT_EQ(h.harness->app->dialog.kind, ArchiverDialogKind::Extract);
  EXPECT_EQ(h.harness->app->workers.size(), 1u) << "the second click started nothing";
  h.release.store(true);
  while (!h.look().job->thread->finished()) std::this_thread::yield();
  // The loop above waits for the thread without drawing, so the frame below is the first that can
  // collect the result. until_finished would hide which frame did it.
  const int asked = h.harness->ctx().immediate_repaints();
  h.harness->frame();
  EXPECT_FALSE(h.look().job);
  EXPECT_TRUE(h.shows("3 files extracted to /out"));
  EXPECT_TRUE(h.shows("Close"));
  EXPECT_FALSE(h.shows("Extract"));
  EXPECT_FALSE(h.shows("photos.qob")) << "nothing of the form";
  EXPECT_GT(h.harness->ctx().immediate_repaints(), asked) << "the collected result asks for the next frame";
}

// Runs the real extraction from a real archive. The blanks and the line break around the
// destination must be gone both from the folder that is written and from the result text.
TEST(ExtractDialog, ExtractRunsTheWindowsJobIntoTheTrimmedDestination) {
  testing_support::TempFolder tmp;
  const fs::path d = tmp.path();
  std::ofstream(d / "notes.txt") << "kept as written";
  make_archive(d / "notes.qob", d / "notes.txt");
  ExtractHarness h([&](ExtractDialogState& s) { s.destination = "  " + (d / "out").string() + " \n"; }, {},
                   (d / "notes.qob").string());
  ASSERT_TRUE(h.shows("Extract"));
  // Set on purpose, as a cancelled earlier job would leave it; a job started with the flag still
  // up would stop instead of extracting.
  CANCEL_REQUESTED.store(true);
  h.harness->click(kExtractGo);
  EXPECT_FALSE(CANCEL_REQUESTED.load()) << "the flag is cleared before the job starts";
  h.until_finished();
  h.harness->frame();
  EXPECT_EQ(read_file(d / "out/notes.txt"), "kept as written");
  EXPECT_TRUE(h.shows("1 file extracted to " + (d / "out").string()));
  EXPECT_GE(h.harness->ctx().handle_repaints(), 2) << "the job asked for the frames of its start and its end";
}

// Walks through the conditions in turn on a real encrypted archive with a statement: neither
// given, approved only, both given, approval withdrawn, approved again. The Extract button may
// show only where both are given.
TEST(ExtractDialog, StatementAndPasswordGateTheExtractButton) {
  testing_support::TempFolder tmp;
  const fs::path d = tmp.path();
  const fs::path locked = d / "locked.qob";
  testing::write_protected_archive(locked.string(), {{"a.txt", testing::text_bytes("behind the terms")}}, "correct horse",
                                   std::string("Use it kindly."));
  ExtractHarness h([&](ExtractDialogState& s) { s.destination = (d / "out").string(); }, {}, locked.string());
  EXPECT_TRUE(h.shows("Use it kindly."));
  EXPECT_TRUE(h.shows("PASSWORD"));
  EXPECT_FALSE(h.shows("Extract"));
  auto approve = h.where("I approve");
  ASSERT_TRUE(approve);
  h.harness->click(*approve);
  EXPECT_TRUE(h.look().approved);
  h.harness->frame();
  EXPECT_TRUE(h.shows("✓ Approved"));
  EXPECT_FALSE(h.shows("Extract")) << "the password is still missing";
  // Written straight into the shared look instead of being typed, so a frame has to follow before
  // the button can appear.
  h.look().password = SecretString(std::string_view("correct horse"));
  h.harness->frame();
  ASSERT_TRUE(h.shows("Extract"));
  auto withdraw = h.where("✓ Approved");
  h.harness->click(*withdraw);
  EXPECT_FALSE(h.look().approved) << "a second press withdraws the approval";
  h.harness->frame();
  EXPECT_FALSE(h.shows("Extract"));
  h.harness->click(*h.where("I approve"));
  h.harness->frame();
  h.harness->click(kExtractGo);
  h.until_finished();
  h.harness->frame();
  // An empty message means that the run ended without a failure; the file's content then proves
  // that the password reached the job.
  EXPECT_EQ(h.look().message, std::nullopt);
  EXPECT_EQ(read_file(d / "out/a.txt"), "behind the terms");
  EXPECT_TRUE(is_legal_statement_accepted(locked.string(), "Use it kindly.")) << "the approval went with the job";
}

// `release` is never set, so only the cancel flag can end the job. The same button has two
// meanings: during the run it asks the job to stop, and once the form is back it closes the
// dialog.
TEST(ExtractDialog, CancelAskesTheJobToStopAndTheDialogWaits) {
  ExtractHarness h;
  h.run_scripted(ExtractSucceeded{"/out", 1, {}});
  h.harness->click(kCancel);
  EXPECT_TRUE(CANCEL_REQUESTED.load());
  EXPECT_EQ(h.harness->app->dialog.kind, ArchiverDialogKind::Extract) << "Cancel does not close while it runs";
  h.until_finished();
  h.harness->frame();
  EXPECT_TRUE(h.shows("Cancelled."));
  EXPECT_TRUE(h.shows("Extract")) << "the form is back and Extract can be pressed again";
  h.harness->click(kCancel);
  EXPECT_EQ(h.harness->app->dialog.kind, ArchiverDialogKind::None);
}

// A job that throws has no outcome to tell about, so the dialog falls back to its general text; a
// job that returns ExtractFailed has its own words shown. In both cases `result` stays empty,
// which keeps the form in view, and the worker leaves the registry.
TEST(ExtractDialog, FailuresShowTheirMessage) {
  struct Case {
    bool throws;
    ExtractOutcome outcome;
    const char* message;
  } cases[] = {
      // The job's thread ended without a result.
      {true, ExtractSucceeded{}, "Extraction failed"},
      {false, ExtractFailed{"Wrong password, or the archive is damaged / has been tampered with."},
       "Wrong password, or the archive is damaged / has been tampered with."},
  };
  for (const auto& c : cases) {
    ExtractHarness h;
    h.run_scripted(c.outcome, c.throws);
    h.release.store(true);
    h.until_finished();
    h.harness->frame();
    EXPECT_TRUE(h.shows(c.message)) << c.message;
    EXPECT_FALSE(h.look().result);
    EXPECT_EQ(h.harness->app->workers.size(), 0u);
  }
}

TEST(ExtractDialog, AJobThatCannotStartLeavesTheFormWithItsMessage) {
  ExtractHarness h;
  // Stands in for std::thread, whose constructor throws this same std::system_error when the
  // system has no thread to give. The click must turn it into a message and leave neither a job
  // nor a registry entry behind.
  h.harness->app->launch_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  h.harness->click(kExtractGo);
  EXPECT_FALSE(h.look().job);
  EXPECT_EQ(h.look().message, "Extraction failed");
  EXPECT_EQ(h.harness->app->workers.size(), 0u);
  h.harness->frame();
  EXPECT_TRUE(h.shows("Extract"));
}

TEST(ExtractDialog, AFailedRealExtractionShowsTheCoresMessage) {
  testing_support::TempFolder tmp;
  const fs::path d = tmp.path();
  // Plain text under an archive's name, so the real job starts normally and fails while reading
  // it.
  std::ofstream(d / "broken.qob") << "QUOBRA  but nothing after it";
  ExtractHarness h([&](ExtractDialogState& s) { s.destination = (d / "out").string(); }, {},
                   (d / "broken.qob").string());
  h.harness->click(kExtractGo);
  h.until_finished();
  h.harness->frame();
  // Asserted before the next line dereferences it.
  ASSERT_TRUE(h.look().message);
  EXPECT_NE(*h.look().message, "Extraction failed") << "the core says what is wrong";
  EXPECT_FALSE(h.look().result);
  EXPECT_TRUE(h.shows(*h.look().message));
}

TEST(ExtractDialog, WarningsEndOnTheirOwnResult) {
  ExtractHarness h;
  // One warning more than kShownWarningLines: with a limit of 3, "third" is the last one painted
  // and "fourth" is left out. Warnings do not make the run a failure, so the count of files is
  // shown as well.
  h.run_scripted(ExtractSucceeded{"/out", 2, {"first warning", "second", "third", "fourth"}});
  h.release.store(true);
  h.until_finished();
  h.harness->frame();
  EXPECT_TRUE(h.shows("Extracted, with warnings"));
  EXPECT_TRUE(h.shows("2 files extracted to /out"));
  EXPECT_TRUE(h.shows("first warning"));
  EXPECT_TRUE(h.shows("third"));
  EXPECT_FALSE(h.shows("fourth")) << "only the first lines";
}

TEST(ExtractDialog, NoExtractWhileACompressionRuns) {
  // The list of files makes the window start a compression, which the harness replaces by setting
  // the job's state to Running. No thread is behind it, so the test can end it by writing Idle.
  ExtractHarness h({}, {{"QUOBRA_GUI_DEMO", "a.txt"}});
  ASSERT_TRUE(h.harness->app->job.running());
  EXPECT_FALSE(h.shows("Extract"));
  // Clicks where the button would be: hiding it is not enough, the place must not start a job
  // either.
  h.harness->click(kExtractGo);
  EXPECT_FALSE(h.look().job);
  h.harness->app->job.state = CompressJob::State::Idle;
  h.harness->frame();
  EXPECT_TRUE(h.shows("Extract"));
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

// The chooser opens in the typed destination, or in its nearest existing
// folder when the destination does not exist yet.
TEST(ExtractDialog, BrowseStartsInTheDestinationsNearestFolder) {
  // Covers a folder that exists, one whose last two levels are missing, so the search climbs
  // twice, one with blanks around it, and an empty destination, which gives the chooser no
  // starting folder.
  testing_support::TempFolder folder;
  struct Case {
    std::string destination, start;
  } cases[] = {
      {folder.path().string(), folder.path().string()},
      {(folder.path() / "new" / "deeper").string(), folder.path().string()},
      {"  " + folder.path().string() + "  ", folder.path().string()},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    ExtractHarness h;
    h.look().destination = c.destination;
    h.harness->frame();
    auto browse = h.where("Browse");
    ASSERT_TRUE(browse);
    h.harness->click(*browse);
    // Comparing the whole list also proves that one click opens the chooser once.
    EXPECT_EQ(h.chooser_starts, std::vector<std::string>{c.start});
  }
}

// The first click meets a cancelled chooser and must keep the typed text; the second gets an
// answer. The byte FF cannot occur in UTF-8, so the field shows U+FFFD in its place, the three
// bytes EF BF BD.
TEST(ExtractDialog, BrowseReplacesTheDestinationUnlessTheChooserIsCancelled) {
  ExtractHarness h;
  h.look().destination = "typed by hand";
  h.harness->frame();
  auto browse = h.where("Browse");
  ASSERT_TRUE(browse);
  h.harness->click(*browse);
  EXPECT_EQ(h.chooser_titles, std::vector<std::string>{"Where should the files be extracted?"});
  EXPECT_EQ(h.look().destination, "typed by hand");
  h.chosen = std::filesystem::path("/media/disk/out\xFF");
  h.harness->click(*browse);
  EXPECT_EQ(h.look().destination, "/media/disk/out\xEF\xBF\xBD") << "shown with the invalid byte replaced";
}

TEST(ExtractDialog, EscapeClosesTheFormAndTheResultButOnlyCancelsARun) {
  {
    // The inner block destroys this harness before the next one is built, so the two never share
    // the process-wide cancel flag.
    ExtractHarness h;
    h.harness->press(toolkit::Key::Escape);
    EXPECT_EQ(h.harness->app->dialog.kind, ArchiverDialogKind::None);
  }
  ExtractHarness h;
  h.run_scripted(ExtractSucceeded{"/out", 1, {}});
  h.harness->press(toolkit::Key::Escape);
  EXPECT_TRUE(CANCEL_REQUESTED.load());
  EXPECT_EQ(h.harness->app->dialog.kind, ArchiverDialogKind::Extract);
  h.until_finished();
  EXPECT_EQ(h.look().message, "Cancelled.");
  // Set before the second job starts, so that one ends by itself with its result. run_scripted
  // clears the flag left by Escape, otherwise this run would end as cancelled too.
  h.release.store(true);
  h.run_scripted(ExtractSucceeded{"/out", 1, {}});
  h.until_finished();
  ASSERT_TRUE(h.look().result);
  h.harness->press(toolkit::Key::Escape);
  EXPECT_EQ(h.harness->app->dialog.kind, ArchiverDialogKind::None);
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

// Two scroll areas are nested here, the statement's box inside the form. The statement is long
// enough to overflow its box, and the archive is made encrypted so that a password field follows
// below it.
TEST(ExtractForm, ALongStatementScrollsInItsBoxWhileTheFormKeepsItsOwnScroll) {
  std::string statement;
  for (int i = 0; i < 200; ++i) statement += "Line " + std::to_string(i) + " of the terms.\n";
  ExtractHarness h([&](ExtractDialogState& s) {
    s.legal_statement = statement;
    s.approved = false;
    s.encrypted = true;
  });
  // Finds the statement by its full text, which is painted in one call. Its rectangle moves with
  // the scrolling, so comparing two of them measures the offset.
  auto statement_box = [&]() -> std::optional<toolkit::Rect> {
    for (const auto& call : h.harness->painted().calls())
      if (call.kind == PaintKind::Text && call.text == statement) return call.rect;
    return std::nullopt;
  };
  bool framed = false;
  // Recognises the box by its shape: square corners, and a height of the text's limit plus 12
  // points.
  for (const auto& call : h.harness->painted().calls())
    if (call.kind == PaintKind::FillRoundedRect && call.radius == 0 && call.rect.height() == kTermsBoxMaxHeight + 12)
      framed = true;
  EXPECT_TRUE(framed) << "the box stops at 120 points of text";
  auto before = statement_box();
  ASSERT_TRUE(before);
  h.harness->ctx().scroll_to("terms-box", 50);
  h.harness->frame();
  auto after = statement_box();
  ASSERT_TRUE(after);
  // Scrolling down by 50 moves the text up, to a smaller y.
  EXPECT_FLOAT_EQ(after->min.y, before->min.y - 50);
  // An area without a stored offset counts as not scrolled.
  EXPECT_EQ(h.harness->ctx().scroll_offset("extract-form").value_or(0), 0) << "the form did not move";
  EXPECT_TRUE(h.shows("PASSWORD")) << "the form goes on below the box";
}

// The password and destination fields show their hints translated in every
// language, scripts that need shaping too, and within their fields.
TEST(ExtractForm, TheFieldsHintsAreTranslatedInEveryScript) {
  // Both fields must be empty for their hints to show, so the destination is cleared and no
  // password is given. Each language gets a new harness, built after the language is set, so its
  // first frame is already drawn in it.
  testing_support::LanguageGuard guard;
  for (LanguageIndex language : {0, 2, 4, 1}) {  // en hi ar zh
    CURRENT_LANGUAGE = language;
    ExtractHarness h([](ExtractDialogState& s) {
      s.encrypted = true;
      s.destination.clear();
    });
    for (std::string_view key : {"Password", "Where the files are extracted"}) {
      EXPECT_TRUE(h.harness->shows_hint(key)) << language_code(language) << ": " << key;
      // The keys are the English texts themselves, so in English the lookup may return the key; in
      // the other languages an unchanged key would mean that the translation is missing.
      if (language != 0) EXPECT_NE(lookup_translation(key), key);
    }
  }
}

// Shaped text reaches the painter as an image, not as a text call, so the statement must be absent
// from the texts and at least one image must be present.
TEST(ExtractForm, AStatementInArabicIsShapedNotLaidOutAsPlainText) {
  const std::string arabic = "هذا بيان قانوني يرافق الأرشيف ويجب قبوله قبل الاستخراج";
  ExtractHarness h([&](ExtractDialogState& s) {
    s.legal_statement = arabic;
    s.approved = false;
  });
  EXPECT_FALSE(h.shows(arabic));
  std::size_t images = 0;
  // The comparison adds 1 for an image and 0 for anything else.
  for (const auto& call : h.harness->painted().calls()) images += call.kind == PaintKind::Image;
  EXPECT_GE(images, 1u);
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

// The job is never released, so exit_archiver_app can return only if it raises the cancel flag
// before it waits. The empty registry afterwards leaves nothing for the harness's destructor to
// join.
TEST(ExtractDialog, ClosingTheWindowCancelsAndJoinsARunningExtraction) {
  ExtractHarness h;
  h.run_scripted(ExtractSucceeded{"/out", 1, {}});
  ASSERT_TRUE(h.look().job);
  EXPECT_EQ(h.harness->app->workers.size(), 1u);
  exit_archiver_app(*h.harness->app);  // returns only once the job has stopped
  EXPECT_TRUE(CANCEL_REQUESTED.load());
  EXPECT_EQ(h.harness->app->workers.size(), 0u);
  h.harness->app->dialog_state.reset();  // the dialog goes after its job, as with the window
}

}  // namespace
}  // namespace quobra
