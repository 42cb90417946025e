// The start screen on the recording fake: the recent rows, the drop zone's
// looks, the opening progress with Cancel, the error line, and what clicks
// on it ask of the window.
#include "oxtel/screens/start_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "oxtel/kit/kit_fixture_for_tests.h"
#include "settings/settings_file.h"
#include "skin/skin_registry.h"
#include "textshape/text_shaper.h"
#include "util/progress_state.h"
#include "window_kit/shaped_texts_for_tests.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;

class RecordingHost : public AppHost {
 public:
  void play_sound(UiSound sound) override { sounds.push_back(sound); }
  void close_window() override {}
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view) override {}
  std::move_only_function<JobMsg()> listing_body(ListJob job) override {
    listed.push_back(job.archive_path);
    return [] { return JobMsg{ListedMsg{}}; };
  }
  void start_extraction(ExtractorApp&, ExtractPrefs) override {}
  std::vector<UiSound> sounds;
  std::vector<std::string> listed;
};

// The header of a native archive without a statement or a password: enough
// for the window to start listing it.
void write_archive_head(const fs::path& path) {
  std::ofstream(path, std::ios::binary) << std::string("\x89QOB\r\n\x1a\n\x01\x00\x00\x00", 12);
}

class StartScreen : public testing_support::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    skin::ensure_skins_loaded();
    skin::apply_skin("felmora");
    env_.unset("QUOBRA_GUI_HOVER");
    reset_shared_progress();
  }
  void TearDown() override {
    app_.job.reset();
    reset_shared_progress();
    KitTest::TearDown();
  }

  // Three remembered archives, newest first.
  void remember_three() {
    std::string stored;
    for (const char* name : {"three.qob", "two.qob", "one.qob"}) {
      write_archive_head(folder_.path() / name);
      if (!stored.empty()) stored += "|";
      stored += (folder_.path() / name).string();
    }
    ASSERT_TRUE(settings_set("oxtel_recent", stored));
  }

  void draw(const toolkit::FrameInput& input) {
    painter.clear();
    actions_.clear();
    ctx().begin_frame(input);
    show_start_screen(app_, host_, ctx(), painter, screen_, actions_);
  }
  void draw(const toolkit::PointerInput& pointer = {}) {
    toolkit::FrameInput input;
    input.pointer = pointer;
    input.time_step = 1.0 / 30;
    draw(input);
  }
  // A frame to learn where everything is, then the click.
  void click(float x, float y) {
    draw(at(x, y));
    draw(at(x, y, true));
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const PaintCall& c : painter.calls())
      if (c.kind == PaintKind::Text) out.push_back(c.text);
    return out;
  }
  const PaintCall* text_call(std::string_view text) const {
    for (const PaintCall& c : painter.calls())
      if (c.kind == PaintKind::Text && c.text == text) return &c;
    return nullptr;
  }
  bool shows(std::string_view text) const { return text_call(text) != nullptr; }
  // The dashed ring's glow: 48 dashes stroked 8 wide under the thin ones.
  long glowing_dashes() const {
    return std::count_if(painter.calls().begin(), painter.calls().end(), [](const PaintCall& c) {
      return c.kind == PaintKind::Polyline && c.stroke.width == 8;
    });
  }

  void start_job(JobKind kind, std::string text) {
    app_.job.emplace(JobStart{kind, std::move(text), [] { return JobMsg{TestedMsg{}}; }});
  }

  const Rect screen_{{1, 1}, {499, 559}};
  const float cx_ = 250, zy_ = 1 + kDropZoneCentreY, ly_ = 1 + kFirstLineY;
  ExtractorApp app_;
  RecordingHost host_;
  std::vector<BrowserAction> actions_;
};

TEST_F(StartScreen, ListsTheTwoNewestOfThreeRecentArchives) {
  remember_three();
  draw();
  EXPECT_TRUE(shows("RECENT ARCHIVES"));
  EXPECT_TRUE(shows("three.qob"));
  EXPECT_TRUE(shows("two.qob"));
  EXPECT_FALSE(shows("one.qob"));
  EXPECT_TRUE(shows(folder_.path().string()));  // the folder beside the name

  // A deleted archive leaves its place to the next one.
  fs::remove(folder_.path() / "three.qob");
  draw();
  EXPECT_TRUE(shows("two.qob"));
  EXPECT_TRUE(shows("one.qob"));
}

TEST_F(StartScreen, WithoutRecentArchivesNeitherCaptionNorRows) {
  draw();
  EXPECT_FALSE(shows("RECENT ARCHIVES"));
  EXPECT_TRUE(shows("Drop a .qob, ZIP, TAR or GZ archive"));
}

TEST_F(StartScreen, ClickingARecentRowOpensItsArchiveUnlessAJobRuns) {
  remember_three();
  const float row1 = 559 - 120 + 30 + 14;  // the second row's middle
  click(200, row1);
  ASSERT_TRUE(app_.job);
  EXPECT_EQ(app_.job->kind, JobKind::Opening);
  EXPECT_EQ(host_.listed, std::vector<std::string>{(folder_.path() / "two.qob").string()});

  // The job now runs: the rows are still listed, a click opens nothing more.
  click(200, 559 - 120 + 14);
  EXPECT_TRUE(shows("three.qob"));
  EXPECT_EQ(host_.listed.size(), 1u);
}

TEST_F(StartScreen, DragOverWindowInvitesReleaseWhilePointerOnlyLightsTheZone) {
  struct Case {
    const char* what;
    bool files_hovering;
    bool hover_switch;
    bool pointer_on_zone;
    bool active;
    const char* label;
  } cases[] = {
      {"idle", false, false, false, false, "Drop a .qob, ZIP, TAR or GZ archive"},
      {"files dragged over the window", true, false, false, true, "Release to open"},
      {"QUOBRA_GUI_HOVER", false, true, false, true, "Release to open"},
      {"pointer on the zone", false, false, true, true, "Drop a .qob, ZIP, TAR or GZ archive"},
  };
  for (const Case& c : cases) {
    app_.files_hovering = c.files_hovering;
    if (c.hover_switch) env_.set("QUOBRA_GUI_HOVER", "");
    else env_.unset("QUOBRA_GUI_HOVER");
    const toolkit::PointerInput pointer = c.pointer_on_zone ? at(cx_ + 40, zy_ + 40) : away();
    draw(pointer);
    draw(pointer);
    EXPECT_TRUE(shows(c.label)) << c.what;
    EXPECT_EQ(glowing_dashes(), c.active ? 48 : 0) << c.what;
    EXPECT_EQ(drop_zone_look(c.files_hovering, c.hover_switch, c.pointer_on_zone).active, c.active) << c.what;
  }
}

TEST_F(StartScreen, ZoneAndLinkAskForTheChooser) {
  click(cx_ - 60, zy_ - 60);
  ASSERT_EQ(actions_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ChooseArchiveAction>(actions_[0]));

  const PaintCall* link = text_call("choose an archive");
  ASSERT_NE(link, nullptr);
  const toolkit::Vec2 on_link = link->rect.centre();
  click(on_link.x, on_link.y);
  ASSERT_EQ(actions_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ChooseArchiveAction>(actions_[0]));
  // "or" leads the line, the link follows it.
  EXPECT_LT(text_call("or")->rect.min.x, link->rect.min.x);
}

TEST_F(StartScreen, OpeningShowsTheRingWithCancelUntilCancelled) {
  start_job(JobKind::Opening, "big.qob");
  BYTES_TOTAL = 2'000'000;
  BYTES_DONE = 1'000'000;
  remember_three();
  draw();
  EXPECT_TRUE(shows("OPENING"));
  EXPECT_TRUE(shows("big.qob"));
  EXPECT_TRUE(shows("Cancel"));
  EXPECT_TRUE(shows("RECENT ARCHIVES"));  // drawn while a job runs too
  EXPECT_FALSE(shows("Drop a .qob, ZIP, TAR or GZ archive"));
  EXPECT_GT(app_.shown_progress, 0.0f);
  EXPECT_LE(app_.shown_progress, 49.5f);
  const std::vector<std::string> painted = texts();
  EXPECT_TRUE(std::any_of(painted.begin(), painted.end(),
                          [](const std::string& t) { return t.starts_with("1.0 MB of 2.0 MB"); }));

  click(cx_, ly_ + 68);
  EXPECT_TRUE(CANCEL_REQUESTED.load());
  EXPECT_EQ(host_.sounds, std::vector<UiSound>{UiSound::Cancel});
  draw();
  EXPECT_FALSE(shows("Cancel"));
  EXPECT_TRUE(shows("OPENING"));  // the ring stays until the job ends
}

TEST_F(StartScreen, EscapeCancelsOnlyWhileCancelIsOfferedAndNoDialogIsOpen) {
  toolkit::FrameInput escape;
  escape.keys.push_back({.key = toolkit::Key::Escape, .modifiers = {}, .repeat = false});
  // No job: Escape is left alone.
  draw(escape);
  EXPECT_FALSE(CANCEL_REQUESTED.load());
  EXPECT_TRUE(ctx().escape_pressed());

  start_job(JobKind::Extracting, "batch.qob");
  app_.modal = AboutModal{};
  draw(escape);
  EXPECT_FALSE(CANCEL_REQUESTED.load());
  EXPECT_TRUE(ctx().escape_pressed());  // the dialog's key

  app_.modal = NoModal{};
  app_.skin_menu.open = true;  // the skins dialog closes on it
  draw(escape);
  EXPECT_FALSE(CANCEL_REQUESTED.load());
  app_.skin_menu.open = false;
  draw(escape);
  EXPECT_TRUE(shows("EXTRACTING"));
  EXPECT_TRUE(CANCEL_REQUESTED.load());
  EXPECT_FALSE(ctx().escape_pressed());
  EXPECT_EQ(host_.sounds, std::vector<UiSound>{UiSound::Cancel});
  host_.sounds.clear();
  draw(escape);  // cancelled already: no second cancel
  EXPECT_TRUE(host_.sounds.empty());
}

TEST_F(StartScreen, FailedOpeningLeavesItsFirstLineInTheDangerColour) {
  app_.open_error = "Cannot open '/tmp/x.qob': No such file or directory\r\nsecond line";
  draw();
  const PaintCall* line = text_call("Cannot open '/tmp/x.qob': No such file or directory");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->colour, toolkit_colour(skin::current_palette().danger));
  EXPECT_FALSE(shows("second line"));
}

// Names mixing scripts: the archive's name under the ring reads in its own
// order, and the reader's English failure quoting it reads as English, with
// the name in order, in an English and in an Arabic window.
TEST_F(StartScreen, AMixedNameReadsInItsOrderUnderTheRingAndInTheErrorLine) {
  testing_support::ShapedTextsSeen shaped;
  for (const LanguageIndex language : {LanguageIndex{0}, LanguageIndex{4}}) {
    CURRENT_LANGUAGE = language;
    SCOPED_TRACE(language_code(language));
    shaped.reset();
    start_job(JobKind::Opening, "Пакет 包 حزمة.qob");
    draw();
    std::vector<std::string> seen = shaped.containing("Пакет");
    ASSERT_FALSE(seen.empty());
    for (const std::string& label : seen) EXPECT_EQ(visual_order(label), U"Пакет 包 ةمزح.qob");
    app_.job.reset();
    shaped.reset();
    app_.open_error = "Cannot open 'Пакет 包 حزمة.qob': No such file or directory";
    draw();
    app_.open_error.reset();
    seen = shaped.containing("Пакет");
    ASSERT_FALSE(seen.empty());
    for (const std::string& line : seen) {
      EXPECT_EQ(visual_order(line), U"Cannot open 'Пакет 包 ةمزح.qob': No such file or directory") << line;
    }
  }
}

TEST(OpeningErrorLine, FirstLineCutToEightyCharacters) {
  const std::string e_acute = "\xC3\xA9";
  std::string eighty_one;
  for (int i = 0; i < 81; ++i) eighty_one += e_acute;
  struct Case {
    std::string message, line;
  } cases[] = {
      {"short", "short"},
      {"one\ntwo", "one"},
      {"one\r\ntwo", "one"},
      {"", ""},
      {std::string(100, 'a'), std::string(80, 'a')},
      {eighty_one, eighty_one.substr(0, 160)},  // characters, not bytes
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"tab\there", "tab\xEF\xBF\xBDhere"},  // no control character reaches the layout
  };
  for (const Case& c : cases) EXPECT_EQ(opening_error_line(c.message), c.line) << c.message;
}

TEST_F(StartScreen, HeaderButtonsActOnlyWhenNothingElseIsGoingOn) {
  // About, two buttons left of close.
  click(499 - 26 - 64, 1 + 26);
  EXPECT_TRUE(std::holds_alternative<AboutModal>(app_.modal));
  EXPECT_EQ(host_.sounds, std::vector<UiSound>{UiSound::Pop});

  // Switch, 96 points left of close: not while a dialog is open or a job runs.
  click(499 - 26 - 96, 1 + 26);
  EXPECT_TRUE(actions_.empty());
  app_.modal = NoModal{};
  start_job(JobKind::Opening, "a.qob");
  click(499 - 26 - 96, 1 + 26);
  EXPECT_TRUE(actions_.empty());
  app_.job.reset();
  click(499 - 26 - 96, 1 + 26);
  ASSERT_EQ(actions_.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SwitchToArchiverAction>(actions_[0]));
}

TEST_F(StartScreen, SkinsButtonOpensTheSkinsDialogAndClosesTheLanguagePopup) {
  app_.language_menu_open = true;
  click(499 - 26 - 192, 1 + 26);
  EXPECT_TRUE(app_.skin_menu.open);
  EXPECT_FALSE(app_.language_menu_open);
  click(499 - 26 - 192, 1 + 26);
  EXPECT_FALSE(app_.skin_menu.open);
  app_.modal = AboutModal{};
  click(499 - 26 - 192, 1 + 26);
  EXPECT_FALSE(app_.skin_menu.open);
}

TEST_F(StartScreen, LanguageButtonTogglesThePopupExceptDuringAJob) {
  click(100, 559 - 32);
  EXPECT_TRUE(app_.language_menu_open);
  click(100, 559 - 32);
  EXPECT_FALSE(app_.language_menu_open);
  start_job(JobKind::Opening, "a.qob");
  click(100, 559 - 32);
  EXPECT_FALSE(app_.language_menu_open);
}

TEST_F(StartScreen, ArabicPutsTheCaptionRightAndTheLinkFirst) {
  remember_three();
  CURRENT_LANGUAGE = 4;
  draw();
  // Arabic labels are shaped pictures: the caption is the picture whose
  // right edge sits 28 points in from the screen's right.
  bool caption_right = false;
  for (const PaintCall& c : painter.calls())
    if (c.kind == PaintKind::Image && std::abs(c.rect.max.x - (499 - 28)) < 0.5f &&
        std::abs(c.rect.min.y - (559 - 140)) < 8)
      caption_right = true;
  EXPECT_TRUE(caption_right);
  CURRENT_LANGUAGE = 0;
}

}  // namespace
}  // namespace quobra
