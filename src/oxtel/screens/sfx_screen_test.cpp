// The self-extractor's screen on the recording toolkit: its rules and
// numbers, what each state draws and takes, the job it starts, and a real
// self-extracting file with a legal statement extracted after "I approve".
#include "oxtel/screens/sfx_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "legal/legal_statement.h"
#include "oxtel/kit/kit_fixture_for_tests.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::run_program;
using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Vec2;

// Held open while a test looks at the running job; released on exit.
struct Gate {
  // Atomic because the job's body polls it while the test opens it in TearDown; with a plain bool
  // the two could race and the loop might never see the change.
  std::atomic<bool> open{false};
};

// Takes the desktop's place: calls that matter to the screen are recorded for the tests to read,
// and the job it hands out does no extraction. That makes the tests about what the screen asks
// for, not about what the core does with it.
class RecordingHost : public AppHost {
 public:
  void play_sound(UiSound sound) override { sounds.push_back(sound); }
  void close_window() override {}
  void update_ui_scale(ExtractorApp&, bool) override {}
  // The view is copied into a string, so the record stays valid after the caller's text is gone.
  void open_with_desktop(std::string_view path) override { opened.emplace_back(path); }
  std::move_only_function<JobMsg()> listing_body(ListJob) override {
    return [] { return JobMsg{TestedMsg{}}; };
  }
  void start_extraction(ExtractorApp&, ExtractPrefs) override {}
  // The title is recorded before answering, so an empty chooser_titles proves that nobody was
  // asked. The answer is whatever the test put in chosen; left at its default, it acts as a
  // cancelled dialog.
  ChooserAnswer choose_folder(std::string_view title) override {
    chooser_titles.emplace_back(title);
    return chosen;
  }
  // The job is recorded when the body is asked for, not when it runs, so a test can read jobs as
  // soon as the start returns. The returned function touches nothing of the host but its own copy
  // of the gate pointer.
  std::move_only_function<JobMsg()> sfx_body(SfxJob job) override {
    jobs.push_back(std::move(job));
    return [gate = gate] {
      while (!gate->open.load()) std::this_thread::yield();
      // A fixed result that ignores the job's destination. The tests of completion pass their own
      // messages to apply_job_result instead of waiting for this one.
      return JobMsg{SfxExtractedMsg{"/dest", {}}};
    };
  }
  std::vector<UiSound> sounds;
  std::vector<std::string> opened, chooser_titles;
  ChooserAnswer chosen;
  std::vector<SfxJob> jobs;
  // Shared with each body handed out, so a body that is still spinning keeps the gate alive even
  // if the host goes first.
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// The left and right edges, 1 and 499, put the middle at 250, which is kCx. The points clicked
// below are offsets from these edges, so a change of the layout or of this rectangle has to be
// followed there.
constexpr Rect kScreen{{1, 1}, {499, 559}};
constexpr float kCx = 250, kTop = 1;

// Each test gets a new app, host and SfxState, but the cancel flag and the byte counters are
// global to the process and are put back by TearDown. Jobs can be started by a click or directly;
// either way the gate keeps them running until the test ends.
class SfxScreen : public testing_support::KitTest {
 protected:
  // The state is filled by hand and no photos.run is written to disk, so nothing is probed. With
  // no statement, no password needed and a destination set, the screen starts in the Ready phase
  // with Extract live.
  void SetUp() override {
    KitTest::SetUp();
    app_.sfx = SfxState{};
    app_.sfx->exe_path = (folder_.path() / "photos.run").string();
    app_.sfx->display_name = "photos.run";
    app_.sfx->destination = (folder_.path() / "photos").string();
    app_.sfx->archive_size = 1234;
  }
  // The gate opens before the app is shut down: a body still waiting at it would never return, and
  // any wait for its thread would hang.
  void TearDown() override {
    host_.gate->open = true;
    exit_extractor_app(app_);
    // These globals outlive the fixture. A cancel or a byte count left over here would leak into
    // the next test of the same process.
    CANCEL_REQUESTED = false;
    BYTES_DONE = 0;
    BYTES_TOTAL = 0;
    KitTest::TearDown();
  }
  // One frame with the pointer resting at p, then one clicking there.
  void click(Vec2 p) {
    // Since draw() empties the painter first, painted() afterwards sees the clicking frame. What
    // the click causes is carried out after the drawing, so a test that wants to see the new state
    // draws one more frame.
    hover_then(at(p.x, p.y, true), [&] { draw(); });
  }
  void draw() {
    painter.clear();
    show_sfx_screen(app_, host_, ctx(), painter, kScreen);
  }
  // A frame without a click, advanced by time_step seconds. The step matters for animated values
  // such as the ring, which needs elapsed time to approach its target.
  void frame(double time_step) {
    toolkit::FrameInput input;
    input.time_step = time_step;
    ctx().begin_frame(input);
    draw();
  }
  // The whole text of one call must match, so "99" is not found inside "99 %" and "Extract" is not
  // found in "EXTRACTING". Text drawn in several pieces has to be looked up piece by piece.
  bool painted(std::string_view text) const {
    for (const auto& call : painter.calls())
      if (call.kind == PaintKind::Text && call.text == text) return true;
    return false;
  }
  // Needs app_.sfx to hold a value, which SetUp ensures; a test may replace the state but must not
  // empty it.
  SfxState& sfx() { return *app_.sfx; }

  ExtractorApp app_;
  RecordingHost host_;
};

// ---- rules and numbers ----

TEST_F(SfxScreen, ProposesAFolderBesideTheProgramThatIsNeverTheProgramItself) {
  // The last extension is dropped and the rest is kept, so "photos.2024.run" gives "photos.2024".
  // When nothing can be dropped, the stem equals the program's own name and a folder of that name
  // could not be created beside it, hence the "-files" ending.
  struct Case {
    const char* name;
    const char* proposed;
  } cases[] = {
      {"photos.run", "photos"},
      {"photos.2024.run", "photos.2024"},
      {".run", ".run-files"},     // a leading dot is no extension: the stem is ".run"
      {"photos", "photos-files"},  // the stem is the whole name
  };
  for (const Case& c : cases) {
    const fs::path program = folder_.path() / c.name;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before build_sfx_state reads the file.
    std::ofstream(program) << "not an archive";
    const SfxState s = build_sfx_state(program);
    EXPECT_EQ(s.destination, (folder_.path() / c.proposed).string()) << c.name;
    EXPECT_TRUE(s.message) << c.name;  // the probe's text is kept to show
  }
}

// White space is treated differently in the two fields: a destination of blanks counts as missing,
// while blanks in a password are real characters and count as typed.
TEST_F(SfxScreen, ExtractIsReadyOnlyWithADestinationAndTheNeededPassword) {
  struct Case {
    const char* destination;
    bool encrypted;
    const char* password;
    bool ready;
  } cases[] = {
      {"/tmp/photos", false, "", true},
      {"  /tmp/photos  ", false, "", true},
      {" \t ", false, "", false},
      {"", false, "", false},
      {"/tmp/photos", true, "", false},
      {"/tmp/photos", true, "   ", true},  // a password of spaces is a password
      {"/tmp/photos", true, "pw", true},
      {" ", true, "pw", false},
  };
  for (const Case& c : cases) {
    SfxState s;
    s.destination = c.destination;
    s.encrypted = c.encrypted;
    s.password = SecretString(std::string_view(c.password));
    EXPECT_EQ(sfx_request_ready(s), c.ready) << "'" << c.destination << "' " << c.encrypted << " '" << c.password << "'";
  }
}

TEST_F(SfxScreen, PhasesFollowTheStateInOrderOfPrecedence) {
  // Conditions are added one at a time while the earlier ones stay true, so each step shows the
  // new one winning over those below it.
  SfxState s;
  EXPECT_EQ(sfx_phase(s, false), SfxPhase::Ready);
  EXPECT_EQ(sfx_phase(s, true), SfxPhase::Extracting);
  s.done_folder = "/d";
  EXPECT_EQ(sfx_phase(s, true), SfxPhase::Done);
  s.terms = "Terms.";
  s.approved = false;
  EXPECT_EQ(sfx_phase(s, true), SfxPhase::Terms);
  // The statement's text is still set here. Terms therefore needs both a text and a missing
  // approval, and with the approval given the next phase in the order, Done, shows again.
  s.approved = true;
  EXPECT_EQ(sfx_phase(s, false), SfxPhase::Done);
}

TEST_F(SfxScreen, MessageLineIsTheFirstLineCutToEightyCharacters) {
  const std::string long_line(100, 'x');
  // A cut at 80 bytes would fall inside the first two-byte letter. Counting characters keeps the
  // 79 letters and one whole accented letter, 81 bytes in all.
  const std::string accents = std::string(79, 'a') + "\u00e9\u00e9\u00e9";  // 82 characters, 85 bytes
  struct Case {
    std::string message, shown;
  } cases[] = {
      {"Cannot open 'x': gone", "Cannot open 'x': gone"},
      {"first line\nsecond line\nthird", "first line"},
      {"windows line\r\nnext", "windows line"},
      {long_line + "\nmore", std::string(80, 'x')},
      {accents, std::string(79, 'a') + "\u00e9"},
      {"\nafter an empty first line", ""},
      // A value isolated for an Arabic line keeps its closing mark when cut.
      {std::string(70, 'a') + "\u2068" + std::string(20, 'b') + "\u2069",
       std::string(70, 'a') + "\u2068" + std::string(9, 'b') + "\u2069"},
  };
  // In the isolated case the opening mark counts towards the limit: 70 + 1 + 9 = 80 characters.
  // The closing mark is then added on top, giving 81, because an unclosed isolate would affect the
  // text after it.
  for (const Case& c : cases) EXPECT_EQ(sfx_message_line(c.message), c.shown) << c.message;
}

TEST_F(SfxScreen, TimeLeftOnlyWhilePartIsDoneAndInMinutesFromNinetySeconds) {
  struct Case {
    std::uint64_t done, total;
    double elapsed;
    std::optional<std::string> shown;
  } cases[] = {
      {0, 100, 30, std::nullopt},   // nothing done yet
      {100, 100, 30, std::nullopt}, // everything done
      {150, 100, 30, std::nullopt}, // counted past the total
      {50, 100, 90, "1.5 min left"},
      {50, 100, 89, "89 s left"},
      {120'000'000, 480'000'000, 30, "1.5 min left"},
      {1000, 1'000'000, 10, "2.8 h left"},
  };
  // The estimate is elapsed * (total - done) / done. With 120 of 480 million bytes after 30 s that
  // is 30 * 360 / 120 = 90 s, shown as 1.5 min; with 1000 of 1,000,000 after 10 s it is 9990 s,
  // shown as 2.8 h. A count past the total must be caught before the unsigned subtraction, which
  // would wrap to a huge number.
  for (const Case& c : cases) EXPECT_EQ(sfx_time_left(c.done, c.total, c.elapsed), c.shown) << c.done << "/" << c.total;
}

TEST_F(SfxScreen, SubtitleCountsVolumesOnlyWhenThereAreSeveral) {
  EXPECT_EQ(sfx_subtitle(1234, 1), "1 KB");
  // Units are decimal: 25,000,000 bytes are 25.0 MB, where units of 1024 would give 23.8.
  EXPECT_EQ(sfx_subtitle(25'000'000, 3), "25.0 MB  \u00b7  3 volumes");
}

// ---- the job it starts ----

TEST_F(SfxScreen, JobExtractsEverythingIntoTheTrimmedDestinationWithTheTypedPassword) {
  struct Case {
    std::optional<std::string> setting;
    OverwriteMode mode;
  } cases[] = {
      {std::nullopt, OverwriteMode::Rename},
      {"overwrite", OverwriteMode::Overwrite},
      {"skip", OverwriteMode::Skip},
      {"Skip", OverwriteMode::Rename},
      {"ask", OverwriteMode::Rename},
  };
  sfx().destination = "  /tmp/out dir \t";
  sfx().password = SecretString(std::string_view(" pw "));
  for (const Case& c : cases) {
    // A setting stays in force for the following cases, since nothing here removes it. The case
    // without a setting must therefore come first. Names are matched exactly, so "Skip" falls back
    // to renaming.
    if (c.setting) settings_set("oxtel_exists", *c.setting);
    const SfxJob job = build_sfx_job(sfx());
    EXPECT_EQ(job.options.overwrite_mode, c.mode) << c.setting.value_or("none");
    EXPECT_EQ(job.destination, "/tmp/out dir");
    EXPECT_EQ(job.options.destination_dir, "/tmp/out dir");
    EXPECT_EQ(job.options.archive_path, sfx().exe_path);
    EXPECT_EQ(job.options.command, CommandCode::ExtractWithPaths);
    EXPECT_EQ(job.options.password.kind, PasswordRequestKind::Given);
    // The destination is trimmed but the password is passed on untouched: its outer spaces may be
    // part of it.
    EXPECT_EQ(job.options.password.given.view(), " pw ");
    EXPECT_TRUE(job.options.quiet);
    // The job never claims acceptance itself. An approval reaches the core through the record that
    // approve_sfx_terms leaves for the program file.
    EXPECT_FALSE(job.options.accept_legal);
    // No names means the whole archive.
    EXPECT_TRUE(job.options.names.empty());
  }
}

TEST_F(SfxScreen, ExtractStartsOneJobOnlyWhenReady) {
  sfx().encrypted = true;
  click({kCx, kTop + 322});
  EXPECT_TRUE(host_.jobs.empty());  // no password: the button is inert
  EXPECT_FALSE(app_.job);
  EXPECT_TRUE(painted("This archive is encrypted: type its password."));

  sfx().password = SecretString(std::string_view("pw"));
  // Stands for the ring of an earlier job. The start has to put it back to 0, or the new ring
  // would begin at 42 and run backwards.
  app_.shown_progress = 42;
  // Clears what the first, refused click may have recorded, so the count below belongs to the
  // successful start alone.
  host_.sounds.clear();
  click({kCx, kTop + 322});
  ASSERT_EQ(host_.jobs.size(), 1u);
  ASSERT_TRUE(app_.job);
  EXPECT_EQ(app_.job->kind, JobKind::Extracting);
  EXPECT_EQ(app_.job->text, "photos.run");
  EXPECT_EQ(app_.shown_progress, 0);
  // The start sound at the click and once more as the job is stored.
  EXPECT_EQ(std::count(host_.sounds.begin(), host_.sounds.end(), UiSound::Start), 2);
  EXPECT_FALSE(painted("This archive is encrypted: type its password."));

  // While it runs, a second start is refused and Browse does nothing.
  EXPECT_FALSE(start_sfx_extraction(app_, host_));
  // A folder is ready to be returned, so if Browse did react, it would show up as a recorded
  // title.
  host_.chosen = "/elsewhere";
  click({500 - 89, kTop + 154});
  EXPECT_TRUE(host_.chooser_titles.empty());
  EXPECT_EQ(host_.jobs.size(), 1u);
}

TEST_F(SfxScreen, BlankDestinationNeverStarts) {
  sfx().destination = "   ";
  click({kCx, kTop + 322});
  EXPECT_TRUE(host_.jobs.empty());
  sfx().destination = "/tmp/x";
  sfx().approved = false;  // a statement not yet approved, whatever is drawn
  // Called directly instead of clicked, so the refusal is that of start_sfx_extraction itself and
  // does not depend on which button is drawn.
  EXPECT_FALSE(start_sfx_extraction(app_, host_));
  EXPECT_TRUE(host_.jobs.empty());
}

TEST_F(SfxScreen, BrowseAsksTheDesktopAndKeepsTheDestinationWhenCancelled) {
  const std::string before = sfx().destination;
  click({500 - 89, kTop + 154});
  ASSERT_EQ(host_.chooser_titles.size(), 1u);
  EXPECT_EQ(host_.chooser_titles[0], "Where should the files be extracted?");
  EXPECT_EQ(sfx().destination, before);
  host_.chosen = "/home/me/Pictures";
  click({500 - 89, kTop + 154});
  EXPECT_EQ(sfx().destination, "/home/me/Pictures");
  // No chooser at all: the message line under Extract says why, and the
  // screen stays as it was.
  host_.chosen = std::unexpected(std::string("the desktop portal is not available: no bus"));
  click({500 - 89, kTop + 154});
  EXPECT_EQ(sfx().destination, "/home/me/Pictures");
  EXPECT_EQ(sfx().message, "No file chooser: the desktop portal is not available: no bus");
  // The message was set after the clicking frame had been drawn, so it takes another frame to
  // appear. At 60 characters it fits the 80 of the message line and is shown whole.
  frame(0.016);
  EXPECT_TRUE(painted(sfx_message_line(*sfx().message)));
  EXPECT_TRUE(painted("Extract"));
}

// ---- terms ----

TEST_F(SfxScreen, StatementHidesExtractUntilApprovedAndApprovalIsRemembered) {
  sfx().terms = "Use it kindly.";
  sfx().approved = false;
  frame(0.016);
  EXPECT_TRUE(painted("TERMS"));
  EXPECT_TRUE(painted("Use it kindly."));
  EXPECT_FALSE(painted("Extract"));
  click({kCx, kTop + 322});  // where Extract would be
  EXPECT_TRUE(host_.jobs.empty());
  // Acceptance is looked up by the program's path together with the statement's text. Showing the
  // statement must not record anything.
  EXPECT_FALSE(is_legal_statement_accepted(sfx().exe_path, "Use it kindly."));

  // The approve button is placed from the bottom edge, at y = 497, well away from Extract at 323,
  // so the click above cannot have approved by accident.
  click({kCx, 559 - 62});
  EXPECT_TRUE(sfx().approved);
  EXPECT_TRUE(is_legal_statement_accepted(sfx().exe_path, "Use it kindly."));
  frame(0.016);
  EXPECT_TRUE(painted("Extract"));
  EXPECT_FALSE(painted("TERMS"));
}

TEST_F(SfxScreen, StatementBoxStartsUnderTheFieldsAboveIt) {
  // The last field above the statement ends at 172 (destination) or, for an
  // encrypted archive, at 238 (password).
  for (const auto& [encrypted, field_bottom] : {std::pair{false, 172.0f}, std::pair{true, 238.0f}}) {
    sfx().terms = "Use it kindly.";
    sfx().approved = false;
    sfx().encrypted = encrypted;
    frame(0.016);
    std::optional<Rect> caption;
    for (const auto& call : painter.calls())
      if (call.kind == PaintKind::Text && call.text == "TERMS") caption = call.rect;
    ASSERT_TRUE(caption) << encrypted;
    // The limits are 1 + 172 = 173 without a password row and 1 + 238 = 239 with one; the
    // difference is the 66 points of the added row. A caption placed without regard to encrypted
    // would overlap the password field.
    EXPECT_GE(caption->min.y, kTop + field_bottom) << encrypted;
    bool box_below = false;
    // The box is recognised by position: left edge at 25 and top 18 points under the caption. The
    // floats are compared exactly, so a layout change of even a fraction breaks this.
    for (const auto& call : painter.calls())
      if (call.kind == PaintKind::FillRoundedRect && call.rect.min.x == 25 && call.rect.min.y == caption->min.y + 18)
        box_below = true;
    EXPECT_TRUE(box_below) << encrypted;
  }
}

// ---- extracting ----

TEST_F(SfxScreen, RingStaysBelowAHundredAndTimeLeftHidesAtBothEnds) {
  ASSERT_TRUE(start_sfx_extraction(app_, host_));
  // The host's body never writes the counters and stays at the gate, so the values set here hold
  // through the frames below.
  BYTES_TOTAL = 1000;
  BYTES_DONE = 0;
  frame(0.016);
  EXPECT_TRUE(painted("EXTRACTING"));
  EXPECT_TRUE(painted("0"));
  // Searched as a part of each text, because the figure in front of " left" would vary.
  for (const auto& call : painter.calls()) EXPECT_EQ(call.text.find(" left"), std::string::npos) << call.text;

  BYTES_DONE = 1000;
  // The shown value moves towards its target over time, so forty frames of one second let it
  // settle. Above 98.5 it rounds to the "99" expected below, and the cap at 99 keeps "100" away
  // while the job still runs.
  for (int i = 0; i < 40; ++i) frame(1.0);
  EXPECT_LE(app_.shown_progress, 99.0f);
  EXPECT_GT(app_.shown_progress, 98.5f);
  EXPECT_TRUE(painted("99"));
  EXPECT_FALSE(painted("100"));
  for (const auto& call : painter.calls()) EXPECT_EQ(call.text.find(" left"), std::string::npos) << call.text;
  BYTES_DONE = 5000;  // a counter past its total changes nothing
  frame(1.0);
  EXPECT_LE(app_.shown_progress, 99.0f);
}

TEST_F(SfxScreen, CancelSetsTheFlagWithItsSound) {
  ASSERT_TRUE(start_sfx_extraction(app_, host_));
  host_.sounds.clear();
  click({kCx, kTop + 462});
  // Cancelling just raises the flag; it is up to the running job to notice it and end.
  EXPECT_TRUE(CANCEL_REQUESTED.load());
  EXPECT_EQ(std::count(host_.sounds.begin(), host_.sounds.end(), UiSound::Cancel), 1);
}

// ---- completion ----

TEST_F(SfxScreen, FailedExtractionKeepsPasswordAndDestination) {
  sfx().encrypted = true;
  sfx().password = SecretString(std::string_view("wrong"));
  sfx().destination = "/tmp/mine";
  // The failure is handed in directly, with no job started, to test how a result is applied apart
  // from threads. The typed values must survive so that the user can correct one and try again.
  apply_job_result(app_, host_, JobKind::Extracting,
                   job_failed({CommandErrorKind::Password,
                               "Wrong password, or the archive is damaged / has been tampered with."}),
                   false);
  const auto* dialog = std::get_if<MessageModal>(&app_.modal);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, "Extraction failed");
  EXPECT_EQ(sfx().password.view(), "wrong");
  EXPECT_EQ(sfx().destination, "/tmp/mine");
  EXPECT_EQ(sfx_phase(sfx(), false), SfxPhase::Ready);
}

TEST_F(SfxScreen, DoneShowsTheFolderAndOpensItOnClick) {
  sfx().message = "old";
  apply_job_result(app_, host_, JobKind::Extracting, SfxExtractedMsg{"/tmp/photos", {}}, false);
  // Applying the result opens the folder without waiting for a frame or a click. The click below
  // adds the second entry.
  EXPECT_EQ(host_.opened, std::vector<std::string>{"/tmp/photos"});  // opened at once
  frame(0.016);
  EXPECT_TRUE(painted("DONE"));
  EXPECT_TRUE(painted("/tmp/photos"));
  EXPECT_FALSE(painted("Extract"));
  // The same spot holds Cancel while a job runs; in the Done phase it opens the folder.
  click({kCx, kTop + 462});
  EXPECT_EQ(host_.opened, (std::vector<std::string>{"/tmp/photos", "/tmp/photos"}));
}

TEST_F(SfxScreen, AboutOpensFromTheTitleBarOnlyWithoutADialog) {
  click({500 - 26 - 64, kTop + 26});
  EXPECT_TRUE(std::holds_alternative<AboutModal>(app_.modal));
  // A dialog that is already open must stay: if the title bar still took the click, the About box
  // would replace a message the user has not read.
  app_.modal = MessageModal{"t", "x", false};
  click({500 - 26 - 64, kTop + 26});
  EXPECT_TRUE(std::holds_alternative<MessageModal>(app_.modal));
}

// ---- a real self-extracting file ----

fs::path built(std::string_view relative) { return fs::path(QUOBRA_BINARY_DIR) / relative; }

// A self-extracting file the real archiver makes (with the oxtel beside it in
// the build), of a folder "photos" holding cat.txt, in folder/bin.
fs::path make_self_extractor(const fs::path& folder, std::vector<std::string> options) {
  // The program gets a folder of its own, so its proposed destination, bin/photos, does not
  // coincide with the source folder photos.
  const fs::path bin = folder / "bin";
  fs::create_directories(bin);
  fs::create_directories(folder / "photos");
  std::ofstream(folder / "photos/cat.txt") << "meow\n";
  // Arguments are passed as a list, so paths with spaces need no quoting. The extra options go in
  // before the archive's name.
  std::vector<std::string> argv{built("bin/quobra").string(), "a", "-y", "-m1", "-sfx"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back((bin / "photos.qob").string());
  argv.push_back("photos");
  // Run from within folder, so the entry is stored as photos/cat.txt. Extracted into bin/photos,
  // it ends up as bin/photos/photos/cat.txt, the path the tests look for.
  auto made = run_program(argv, {}, folder);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one.
  EXPECT_EQ(made.status, 0) << made.err;
  return bin / "photos.run";
}

TEST_F(SfxScreen, StatementApprovedOnTheScreenLetsTheCoreExtract) {
  std::ofstream(folder_.path() / "terms.txt") << "Look, do not sell.";
  const fs::path program =
      make_self_extractor(folder_.path(), {"-psecret123", "-legal", (folder_.path() / "terms.txt").string()});
  const fs::path bin = program.parent_path();

  app_.sfx = build_sfx_state(program);
  ASSERT_EQ(sfx().terms, "Look, do not sell.");
  ASSERT_TRUE(sfx().encrypted);
  sfx().password = SecretString(std::string_view("secret123"));

  // Without the approval the core refuses: a window never accepts by itself.
  sfx().approved = true;
  // Setting the field by hand satisfies the screen but leaves no record of acceptance, and the
  // core goes by the record. The job runs right here on the test's thread, without the host.
  auto refused = run_sfx_extract_job(build_sfx_job(sfx()));
  ASSERT_TRUE(std::holds_alternative<FailedMsg>(refused));
  EXPECT_EQ(std::get<FailedMsg>(refused).error.kind, CommandErrorKind::LegalRefused);
  EXPECT_FALSE(fs::exists(bin / "photos/photos/cat.txt"));

  sfx().approved = false;
  // Unlike the bare field, this also records the acceptance for the program file, so a job built
  // exactly as before now passes.
  approve_sfx_terms(sfx());
  auto done = run_sfx_extract_job(build_sfx_job(sfx()));
  ASSERT_TRUE(std::holds_alternative<SfxExtractedMsg>(done));
  EXPECT_EQ(std::get<SfxExtractedMsg>(done).destination, (bin / "photos").string());
  std::ifstream in(bin / "photos/photos/cat.txt");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "meow");
}

TEST_F(SfxScreen, FailuresOfARealFileKeepTheFormAndSayWhatWentWrong) {
  const fs::path program = make_self_extractor(folder_.path(), {"-psecret123"});
  std::ofstream(folder_.path() / "a-file") << "in the way";
  struct Case {
    const char* password;
    fs::path destination;
    CommandErrorKind kind;
  } cases[] = {
      {"wrong-password", folder_.path() / "out", CommandErrorKind::Password},
      {"secret123", folder_.path() / "a-file", CommandErrorKind::Fatal},  // a file where the folder should be
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so no password, destination or message carries over from the one
    // before.
    app_.sfx = build_sfx_state(program);
    sfx().password = SecretString(std::string_view(c.password));
    sfx().destination = c.destination.string();
    JobMsg result = run_sfx_extract_job(build_sfx_job(sfx()));
    ASSERT_TRUE(std::holds_alternative<FailedMsg>(result)) << c.password;
    // Copied, since result is moved into apply_job_result before the error's text is compared with
    // the dialog.
    const CommandError error = std::get<FailedMsg>(result).error;
    EXPECT_EQ(error.kind, c.kind) << error.message;
    apply_job_result(app_, host_, JobKind::Extracting, std::move(result), false);
    const auto* dialog = std::get_if<MessageModal>(&app_.modal);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Extraction failed");
    EXPECT_EQ(dialog->text, error.message);
    EXPECT_EQ(sfx().password.view(), c.password);
    EXPECT_EQ(sfx().destination, c.destination.string());
    EXPECT_FALSE(sfx().done_folder);
    // Clears the dialog, so the next round cannot pass on this one's leftover and the last frames
    // are drawn without it.
    app_.modal = NoModal{};
  }
  EXPECT_FALSE(fs::exists(folder_.path() / "out/photos/cat.txt"));

  // A damaged copy still opens the screen, with the reader's text under Extract.
  const fs::path damaged = folder_.path() / "bin/damaged.run";
  fs::copy_file(program, damaged);
  // Cuts the last 7 bytes off the copy; the intact program is left as it was.
  fs::resize_file(damaged, fs::file_size(damaged) - 7);
  app_.sfx = build_sfx_state(damaged);
  ASSERT_TRUE(sfx().message);
  frame(0.016);
  EXPECT_TRUE(painted(sfx_message_line(*sfx().message))) << *sfx().message;
  EXPECT_TRUE(painted("Extract"));
}

}  // namespace
}  // namespace quobra
