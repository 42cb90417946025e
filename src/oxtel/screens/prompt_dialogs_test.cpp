// The password prompt and the legal-statement dialog on the recording
// toolkit: when each asks to reopen its archive and with what, what closing
// them does to a file-manager batch, and where the statement's cover goes.
// The archives are real ones made by quobra, so the whole road from the
// dialog back to the listing is the window's own.
#include "oxtel/screens/prompt_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <type_traits>

#include <fmt/format.h>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "legal/legal_statement.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "util/progress_state.h"
#include "util/wait_for_tests.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::run_program;
using testing::wait_until;
using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Vec2;

// The typed password never lives in an ordinary string: the dialog's field,
// the request and the statement dialog's remembered password are all wiped
// with their owners.
static_assert(std::is_same_v<decltype(PasswordPromptModal::password), SecretString>);
static_assert(std::is_same_v<decltype(LegalStatementModal::password), std::optional<SecretString>>);
static_assert(std::is_same_v<decltype(DialogRequests::reopen_with_password)::value_type::second_type, SecretString>);
static_assert(std::is_same_v<decltype(DialogRequests::reopen_after_approval)::value_type::second_type,
                             std::optional<SecretString>>);

void spit(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Listing bodies return scripted results; extractions finish at once.
class ScriptedHost : public AppHost {
 public:
  void play_sound(UiSound) override {}
  void close_window() override { closed = true; }
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view) override {}
  std::move_only_function<JobMsg()> listing_body(ListJob job) override {
    listed.push_back(job.archive_path);
    passwords.push_back(job.password ? std::string(job.password->view()) : "<none>");
    JobMsg next = results.empty() ? JobMsg{ListedMsg{}} : std::move(results.front());
    if (!results.empty()) results.erase(results.begin());
    return [next = std::move(next)]() mutable { return std::move(next); };
  }
  void start_extraction(ExtractorApp& app, ExtractPrefs prefs) override {
    extractions.push_back(prefs.destination);
    set_running_job(app, *this, JobStart{JobKind::Extracting, "x", [d = prefs.destination] {
                                           return JobMsg{ExtractedMsg{d, {}, 1, false}};
                                         }});
  }
  std::vector<std::string> listed, passwords, extractions;
  std::vector<JobMsg> results;
  bool closed = false;
};

class Prompts : public ::testing::Test {
 public:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (tmp_.path() / "settings.txt").string());
    env_.set("HOME", tmp_.path().string());
    env_.unset("QUOBRA_GUI_SKIN");
    env_.unset("QUOBRA_GUI_PASSWORD");
    SOUNDS_ENABLED = 0;
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx_.font_set()));
    fs::create_directories(tmp_.path() / "in");
    spit(tmp_.path() / "in/hello.txt", "hello\n");
  }
  void TearDown() override {
    exit_extractor_app(app_);
    CANCEL_REQUESTED.store(false);
    SOUNDS_ENABLED = 1;
  }

  fs::path archive(std::string_view name, std::vector<std::string> options = {}) {
    std::vector<std::string> argv{fs::path(QUOBRA_BINARY_DIR "/bin/quobra").string(), "a", "-y", "-m1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((tmp_.path() / name).string());
    argv.push_back((tmp_.path() / "in").string());
    auto run = run_program(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    return tmp_.path() / name;
  }
  std::string statement_option(std::string_view text) {
    spit(tmp_.path() / "terms.txt", text);
    return (tmp_.path() / "terms.txt").string();
  }

  // One frame of the app's dialog step; input as scripted.
  void frame(toolkit::FrameInput input = {}, DialogKeys keys = {}) {
    ctx_.begin_frame(input);
    painter_.clear();
    run_dialog_step(app_, host_, ctx_, painter_, screen_, keys);
  }
  void frame_at(Vec2 p, bool click) {
    toolkit::FrameInput input;
    input.pointer.position = p;
    input.pointer.primary_click = click;
    frame(input);
  }
  // A click as a user makes it: the pointer rests on the point, then clicks.
  void click(Vec2 p) {
    frame_at(p, false);
    frame_at(p, true);
  }
  void type(std::string_view text) {
    toolkit::FrameInput input;
    input.typed_text = std::string(text);
    frame(input);
  }
  void press_enter() {
    toolkit::FrameInput input;
    input.keys.push_back({toolkit::Key::Enter, {}, false});
    frame(input);
  }
  void collect() {
    ASSERT_TRUE(app_.job);
    ASSERT_TRUE(wait_until([&] { return app_.job->finished(); })) << "the job did not finish";
    finish_background_job(app_, host_);
  }
  // The card of the open dialog, centred on the screen as the frame puts it.
  Rect card(float width, float height) const {
    const Vec2 c = screen_.centre();
    return {{c.x - width / 2, c.y - height / 2}, {c.x + width / 2, c.y + height / 2}};
  }
  bool painted_text(std::string_view text) const {
    return std::ranges::any_of(painter_.calls(),
                               [&](const PaintCall& c) { return c.kind == PaintKind::Text && c.text == text; });
  }
  template <class T>
  bool showing() const {
    return std::holds_alternative<T>(app_.modal);
  }

  testing_support::TempFolder tmp_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx_;
  toolkit::RecordingPainter painter_;
  Rect screen_{{0, 0}, {500, 560}};
  ExtractorApp app_;
  ScriptedHost host_;
};

// The password card is 392 × 330 without a cover, at (54, 115) on the
// 500 × 560 screen: Open spans x 256–416 and y 375–419, Cancel x 84–244.
constexpr Vec2 kOpen{336, 397};
constexpr Vec2 kCancel{164, 397};

TEST_F(Prompts, OpenAndEnterNeedAPasswordAndTakeItAsTyped) {
  const auto sealed = archive("sealed.qob", {"-psecret123"});
  open_file_in_window(app_, host_, sealed.string(), std::nullopt);
  ASSERT_TRUE(showing<PasswordPromptModal>());
  ASSERT_TRUE(app_.focus_password);

  // An empty field: neither Open nor Enter does anything, and no message shows.
  frame();  // the field takes the focus it was given
  press_enter();
  click(kOpen);
  EXPECT_TRUE(showing<PasswordPromptModal>());
  EXPECT_FALSE(std::get<PasswordPromptModal>(app_.modal).error);
  EXPECT_TRUE(host_.listed.empty());
  // Enter gave up the field's focus; a click puts it back.
  const Rect c = card(392, 330);
  click({c.min.x + 100, c.min.y + 185});

  // Spaces are characters of a password: taken as typed, not trimmed.
  type("  ");
  press_enter();
  ASSERT_EQ(host_.listed, std::vector<std::string>{sealed.string()});
  EXPECT_EQ(host_.passwords.back(), "  ");
  EXPECT_TRUE(showing<NoModal>());
}

// The field's hint is translated in every language, scripts that need
// shaping too, and stays inside the field (left 30 to 362 on the card, less
// the field's insets).
TEST_F(Prompts, ThePasswordHintIsTranslatedInEveryScript) {
  const auto sealed = archive("sealed.qob", {"-psecret123"});
  open_file_in_window(app_, host_, sealed.string(), std::nullopt);
  ASSERT_TRUE(showing<PasswordPromptModal>());
  testing_support::LanguageGuard guard;
  const Rect c = card(392, 330);
  for (LanguageIndex language : {0, 2, 4, 1}) {  // en hi ar zh
    CURRENT_LANGUAGE = language;
    frame();
    const std::string_view hint = lookup_translation("Password");
    if (language != 0) EXPECT_NE(hint, "Password");
    std::optional<PaintCall> shown;
    for (const PaintCall& call : ctx_.edit_painter().calls())
      if (call.kind == PaintKind::Text && call.text == hint) shown = call;
    ASSERT_TRUE(shown) << language_code(language);
    EXPECT_GE(shown->rect.min.x, c.min.x + 30);
    EXPECT_LE(shown->rect.max.x, c.min.x + 362);
  }
}

TEST_F(Prompts, AWrongPasswordComesBackWithThePromptsErrorAndCancelAsksNothing) {
  const auto sealed = archive("sealed.qob", {"-psecret123"});
  open_file_in_window(app_, host_, sealed.string(), std::nullopt);
  frame();
  type("wrong");
  host_.results.push_back(job_failed({CommandErrorKind::Password, "Wrong password, or the archive is damaged / has been tampered with."}));
  click(kOpen);
  ASSERT_EQ(host_.passwords, std::vector<std::string>{"wrong"});
  collect();
  ASSERT_TRUE(showing<PasswordPromptModal>());
  EXPECT_TRUE(std::get<PasswordPromptModal>(app_.modal).password.empty());
  frame();
  const skin::Palette p = skin::current_palette();
  const auto error = std::ranges::find_if(painter_.calls(), [](const PaintCall& call) {
    return call.kind == PaintKind::Text && call.text == "Wrong password.";
  });
  ASSERT_NE(error, painter_.calls().end());
  EXPECT_EQ(error->colour, toolkit_colour(p.danger));
  // Centred 18 points under the field, whose bottom is the card's top + 204.
  EXPECT_NEAR(error->rect.centre().y, card(392, 330).min.y + 204 + 18, 1);

  // Cancel closes with nothing asked, the archive unopened.
  click(kCancel);
  EXPECT_TRUE(showing<NoModal>());
  EXPECT_EQ(host_.listed.size(), 1u);
  EXPECT_FALSE(app_.job);
}

TEST_F(Prompts, ApprovalRemembersTheStatementAndReopensWithThePasswordGivenBefore) {
  const std::string terms = "Use these files kindly.";
  const auto locked = archive("locked.qob", {"-psecret123", "-legal", statement_option(terms)});
  // The password came with the request (as from QUOBRA_GUI_PASSWORD): the
  // statement is asked for first and keeps it.
  open_file_in_window(app_, host_, locked.string(), SecretString(std::string_view("secret123")));
  ASSERT_TRUE(showing<LegalStatementModal>());
  EXPECT_FALSE(is_legal_statement_accepted(locked.string(), terms));

  // "I approve" spans the card's right − 200 … right − 30, bottom − 70 … − 26.
  const Rect c = card(430, 520);
  click({c.max.x - 115, c.max.y - 48});
  EXPECT_TRUE(is_legal_statement_accepted(locked.string(), terms));
  ASSERT_EQ(host_.listed, std::vector<std::string>{locked.string()});
  EXPECT_EQ(host_.passwords.back(), "secret123");
  collect();
  ASSERT_TRUE(app_.view);

  // Without a password given, the approval leads on to the prompt.
  const auto other = archive("other.qob", {"-psecret123", "-legal", statement_option(terms)});
  open_file_in_window(app_, host_, other.string(), std::nullopt);
  ASSERT_TRUE(showing<LegalStatementModal>());
  click({c.max.x - 115, c.max.y - 48});
  EXPECT_TRUE(showing<PasswordPromptModal>());
  EXPECT_EQ(host_.listed.size(), 1u);
}

TEST_F(Prompts, RefusingTheSecondStatementOfABatchDropsTheThirdAndEndsTheBatch) {
  const auto a = archive("a.qob");
  const auto b = archive("b.qob", {"-legal", statement_option("Terms of b.")});
  const auto c = archive("c.qob");
  app_.batch_mode = ShellBatchMode::ExtractHere;
  app_.batch_queue = {a.string(), b.string(), c.string()};
  ASSERT_TRUE(open_next_batch_archive(app_, host_));
  collect();  // a is listed and its extraction starts
  collect();  // a is extracted; b asks for its statement
  ASSERT_TRUE(showing<LegalStatementModal>());
  EXPECT_EQ(app_.batch_queue, std::deque<std::string>{c.string()});

  frame({}, {.escape = true});
  EXPECT_TRUE(showing<NoModal>());
  EXPECT_TRUE(app_.batch_queue.empty());
  EXPECT_FALSE(app_.batch_mode);
  EXPECT_EQ(host_.listed, std::vector<std::string>{a.string()});
  EXPECT_EQ(host_.extractions.size(), 1u);
  EXPECT_FALSE(host_.closed);
  // The next archive the user opens is shown, not extracted unasked.
  open_file_in_window(app_, host_, c.string(), std::nullopt);
  collect();
  EXPECT_TRUE(app_.view);
  EXPECT_EQ(host_.extractions.size(), 1u);
}

// The password of a batch archive: answered, the batch goes on; cancelled,
// also after a wrong password, it ends there, and the archive the user opens
// next is shown, not extracted with the window closing.
TEST_F(Prompts, CancellingThePasswordOfABatchArchiveEndsTheBatch) {
  const auto sealed = archive("sealed.qob", {"-psecret123"});
  const auto c = archive("c.qob");
  app_.batch_mode = ShellBatchMode::ExtractHere;
  app_.batch_queue = {sealed.string(), c.string()};
  ASSERT_TRUE(open_next_batch_archive(app_, host_));
  ASSERT_TRUE(showing<PasswordPromptModal>());
  frame();
  type("secret123");
  click(kOpen);
  EXPECT_EQ(host_.passwords, std::vector<std::string>{"secret123"});
  for (int step = 0; step < 4 && !host_.closed; ++step) collect();
  EXPECT_TRUE(host_.closed);
  EXPECT_EQ(host_.extractions, (std::vector<std::string>{tmp_.path().string(), tmp_.path().string()}));

  for (const bool wrong_first : {false, true}) {
    host_.extractions.clear();
    host_.passwords.clear();
    host_.closed = false;
    app_.batch_mode = ShellBatchMode::ExtractHere;
    app_.batch_queue = {sealed.string(), c.string()};
    ASSERT_TRUE(open_next_batch_archive(app_, host_));
    frame();
    if (wrong_first) {
      type("wrong");
      host_.results.push_back(job_failed({CommandErrorKind::Password, "Wrong password."}));
      click(kOpen);
      collect();
      ASSERT_TRUE(showing<PasswordPromptModal>());
      EXPECT_EQ(app_.batch_queue, std::deque<std::string>{c.string()});
      EXPECT_EQ(app_.batch_mode, ShellBatchMode::ExtractHere);
      frame();
    }
    click(kCancel);
    EXPECT_TRUE(showing<NoModal>()) << wrong_first;
    EXPECT_TRUE(app_.batch_queue.empty()) << wrong_first;
    EXPECT_FALSE(app_.batch_mode) << wrong_first;
    EXPECT_FALSE(app_.job) << wrong_first;

    open_file_in_window(app_, host_, c.string(), std::nullopt);  // a recent row of the start screen
    collect();
    ASSERT_TRUE(app_.view) << wrong_first;
    EXPECT_EQ(app_.view->archive_path, c.string());
    EXPECT_TRUE(host_.extractions.empty()) << wrong_first;
    EXPECT_FALSE(host_.closed) << wrong_first;
  }
}

TEST_F(Prompts, EveryWayOfClosingTheStatementWithoutApprovalRefusesIt) {
  const auto b = archive("b.qob", {"-legal", statement_option("Terms.")});
  struct Way {
    const char* name;
    std::function<void(Prompts&)> close;
  } ways[] = {
      {"Escape", [](Prompts& t) { t.frame({}, {.escape = true}); }},
      {"Cancel", [](Prompts& t) {
         const Rect c = t.card(430, 520);
         t.click({c.min.x + 115, c.max.y - 48});
       }},
      {"X", [](Prompts& t) {
         const Rect c = t.card(430, 520);
         t.click({c.max.x - 26, c.min.y + 26});
       }},
  };
  for (const Way& way : ways) {
    app_.batch_mode = ShellBatchMode::ExtractTo;
    app_.batch_queue = {"/x/next.qob"};
    open_file_in_window(app_, host_, b.string(), std::nullopt);
    ASSERT_TRUE(showing<LegalStatementModal>()) << way.name;
    way.close(*this);
    EXPECT_TRUE(showing<NoModal>()) << way.name;
    EXPECT_TRUE(app_.batch_queue.empty()) << way.name;
    EXPECT_FALSE(app_.batch_mode) << way.name;
    EXPECT_FALSE(is_legal_statement_accepted(b.string(), "Terms.")) << way.name;
  }
  EXPECT_TRUE(host_.listed.empty());
}

TEST_F(Prompts, TheLongestStatementScrollsInItsBoxUnderButtonsThatStay) {
  std::string terms;
  for (int i = 0; terms.size() < 65536; ++i) terms += fmt::format("Clause {:04}: fair.\n", i);
  terms.resize(65536);
  terms.replace(0, 4, "\x1b[2J");  // a terminal's clear-screen: shown, never acted on
  app_.modal = LegalStatementModal{std::nullopt, "/x/long.qob", terms};
  const Rect c = card(430, 520);
  // The box: from under the paragraph to 84 points above the card's bottom.
  const Vec2 in_box{c.centre().x, c.max.y - 150};
  frame_at(in_box, false);
  const auto text_calls = [&] {
    std::vector<PaintCall> calls;
    for (const PaintCall& call : painter_.calls())
      if (call.kind == PaintKind::Text && call.text.find("Clause") != std::string::npos) calls.push_back(call);
    return calls;
  };
  ASSERT_FALSE(text_calls().empty());
  for (const PaintCall& call : text_calls()) {
    EXPECT_GE(call.clip.min.x, c.min.x + 40);
    EXPECT_LE(call.clip.max.y, c.max.y - 94);  // inset 10 inside the box
  }
  EXPECT_TRUE(std::ranges::none_of(painter_.calls(), [](const PaintCall& call) {
    return call.kind == PaintKind::Text && call.text.find('\x1b') != std::string::npos;
  }));

  toolkit::FrameInput wheel;
  wheel.pointer.position = in_box;
  wheel.pointer.wheel = {0, -600};
  frame(wheel);
  frame_at(in_box, false);
  ASSERT_TRUE(ctx_.scroll_offset("statement-scroll"));
  EXPECT_GT(*ctx_.scroll_offset("statement-scroll"), 0);
  // The buttons did not move with the text: "I approve" still approves.
  click({c.max.x - 115, c.max.y - 48});
  EXPECT_TRUE(is_legal_statement_accepted("/x/long.qob", terms));
  EXPECT_TRUE(showing<MessageModal>());  // the reopening finds no such file
}

TEST_F(Prompts, AStatementWrittenWithCrLfShowsPlainLineBreaks) {
  const std::string terms = "First clause.\r\nSecond clause.\r\nA lone\rreturn.";
  app_.modal = LegalStatementModal{std::nullopt, "/x/crlf.qob", terms};
  frame();
  std::string shown;
  for (const PaintCall& call : painter_.calls())
    if (call.kind == PaintKind::Text && call.text.find("clause") != std::string::npos) shown += call.text + "|";
  EXPECT_NE(shown.find("First clause."), std::string::npos) << shown;
  EXPECT_NE(shown.find("Second clause."), std::string::npos) << shown;
  EXPECT_EQ(shown.find("clause.\xEF\xBF\xBD"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;
  // What is remembered is the statement as the archive holds it.
  const Rect c = card(430, 520);
  click({c.max.x - 115, c.max.y - 48});
  EXPECT_TRUE(is_legal_statement_accepted("/x/crlf.qob", terms));
}

TEST_F(Prompts, StatementCoverNeedsRoomAndTheCoverMovesThePasswordField) {
  // The side left above the paragraph and the box: none under 406 points,
  // growing from 60 to 120 points at 466.
  struct Case {
    float card_height;
    std::optional<float> side;
  } cases[] = {{300, std::nullopt}, {405, std::nullopt}, {406, 60}, {436, 90}, {466, 120}, {520, 120}};
  for (const Case& c : cases) EXPECT_EQ(statement_cover_side(c.card_height), c.side) << c.card_height;

  // Drawn: a picture is shown only where there is room for it.
  toolkit::RgbaImage pixels;
  pixels.width = pixels.height = 2;
  pixels.pixels.assign(16, 255);
  const toolkit::TextureHandle cover = ctx_.upload_rgba_texture("cover", pixels);
  ASSERT_TRUE(cover);
  auto picture_side = [&](Modal&& modal, float screen_height) -> std::optional<float> {
    ctx_.begin_frame(toolkit::FrameInput{});
    painter_.clear();
    DialogInputs in;
    in.screen = {{0, 0}, {500, screen_height}};
    in.cover = cover;
    DialogRequests requests;
    show_modal(ctx_, painter_, modal, in, requests);
    for (const PaintCall& call : painter_.calls())
      if (call.kind == PaintKind::Image && call.texture == cover) return call.rect.width() + 2;  // inset by 1
    return std::nullopt;
  };
  auto statement = [] { return Modal{LegalStatementModal{std::nullopt, "/a.qob", "Terms."}}; };
  EXPECT_EQ(picture_side(statement(), 429), std::nullopt);  // card 405
  EXPECT_EQ(picture_side(statement(), 430), 60.0f);         // card 406
  EXPECT_EQ(picture_side(statement(), 490), 120.0f);        // card 466
  // The prompt's cover is 120 points, and the field comes 136 points lower.
  EXPECT_EQ(picture_side(Modal{PasswordPromptModal{std::nullopt, "/a.qob", {}}}, 560), 120.0f);
  const auto field = std::ranges::find_if(painter_.calls(), [](const PaintCall& call) {
    return call.kind == PaintKind::FillRoundedRect && call.rect.width() == 332 && call.rect.height() == 38;
  });
  ASSERT_NE(field, painter_.calls().end());
  EXPECT_FLOAT_EQ(field->rect.min.y, card(392, 466).min.y + 166 + 136);
}

}  // namespace
}  // namespace quobra
