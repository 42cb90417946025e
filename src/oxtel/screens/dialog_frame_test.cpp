// The dialog frame on the recording toolkit: what closes which dialog, the
// blocking layer, the order the requests are carried out in, and what the
// information dialogs show.
#include "oxtel/screens/dialog_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <thread>

#include "oxtel/screens/information_dialogs.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "util/progress_state.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;

// Stands in for the desktop and the archive work: it notes which paths it was asked about and
// returns job bodies that finish at once, so the tests need no real archives.
class RecordingHost : public AppHost {
 public:
  void play_sound(UiSound) override {}
  void close_window() override {}
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view) override {}
  std::move_only_function<JobMsg()> listing_body(ListJob job) override {
    listed.push_back(job.archive_path);
    return [] { return JobMsg{ListedMsg{}}; };
  }
  std::move_only_function<JobMsg()> delete_body(DeleteJob job) override {
    deleted.push_back(job.archive_path);
    return [] { return JobMsg{TestedMsg{}}; };
  }
  void start_extraction(ExtractorApp& app, ExtractPrefs prefs) override {
    extractions.push_back(prefs.destination);
    // Occupies the app's one job slot as a real extraction would; the test of the request order
    // depends on the slot being taken.
    set_running_job(app, *this, JobStart{JobKind::Extracting, "x", [] { return JobMsg{TestedMsg{}}; }});
  }
  std::vector<std::string> listed, deleted, extractions;
};

class DialogFrame : public ::testing::Test {
 protected:
  // Points the settings at a temporary folder and clears the skin choice, so the user's own
  // configuration cannot change colours or sizes the tests compare.
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    SOUNDS_ENABLED = 0;
    // Card heights and cut texts depend on measured glyphs, so without fonts the fixture stops
    // here.
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx_.font_set()));
  }
  // The sound switch is global to the process and has to be turned back on for the tests that
  // follow.
  void TearDown() override { SOUNDS_ENABLED = 1; }

  // One frame of the dialog alone, the pointer at p (clicking when asked).
  DialogRequests frame(Modal& modal, DialogKeys keys = {}, std::optional<toolkit::Vec2> p = std::nullopt,
                       bool click = false) {
    toolkit::PointerInput input;
    input.position = p;
    input.primary_click = click;
    ctx_.begin_frame(input);
    // Empties the recording so the painted calls looked at afterwards belong to this frame alone.
    painter_.clear();
    // View, host and cover stay unset, so dialogs are drawn as if no archive were open and no
    // picture found.
    DialogInputs in;
    in.screen = screen_;
    in.batch_queue = &queue_;
    in.keys = keys;
    DialogRequests requests;
    show_modal(ctx_, painter_, modal, in, requests);
    return requests;
  }
  // Takes a temporary, so a test can build a dialog just for one check. A request for some other
  // dialog would not count as closing: it must be NoModal.
  bool closes(Modal&& modal, DialogKeys keys) {
    auto r = frame(modal, keys);
    return r.next_modal && std::holds_alternative<NoModal>(*r.next_modal);
  }
  bool painted_text(std::string_view text) const {
    return std::ranges::any_of(painter_.calls(),
                               [&](const PaintCall& c) { return c.kind == PaintKind::Text && c.text == text; });
  }
  // The card's border: the one inside stroke in accent-soft at alpha 90.
  std::optional<Rect> card_rect() const {
    // The width sets the card apart from the buttons and fields inside it; even the narrowest card
    // of fixed width, About, is 372 across.
    for (const PaintCall& c : painter_.calls())
      if (c.kind == PaintKind::StrokeRoundedRect && c.rect.width() > 300) return c.rect;
    return std::nullopt;
  }

  testing_support::TempFolder folder_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx_;
  toolkit::RecordingPainter painter_;
  // The positions and heights expected below are worked out for this size; changing it means
  // working them out again.
  Rect screen_{{0, 0}, {500, 560}};
  std::deque<std::string> queue_;
};

Modal library(std::uint64_t count, SoundBankKind kind = SoundBankKind::Orsolent) {
  SoundBankInfo info;
  info.name = "Strings";
  info.count = count;
  info.kind = kind;
  return LibraryInfoModal{std::move(info), "/x/strings.bank"};
}

// Covers every dialog with Escape, with Enter and with no key. Escape closes all but the viewer,
// while Enter closes only the two that merely inform, so that pressing it can never count as
// dismissing a question.
TEST_F(DialogFrame, KeysCloseTheDialogsTheirRulesName) {
  struct Case {
    const char* name;
    // A function rather than a value, because each of the three checks needs a dialog no earlier
    // frame has touched.
    std::function<Modal()> make;
    bool on_escape, on_enter;
  };
  const Case cases[] = {
      {"password", [] { return Modal{PasswordPromptModal{std::nullopt, "/a.qob", {}}}; }, true, false},
      {"statement", [] { return Modal{LegalStatementModal{std::nullopt, "/a.qob", "Terms"}}; }, true, false},
      {"cover", [] { return Modal{CoverModal{}}; }, true, false},
      {"extract to", [] { return Modal{ExtractToModal{}}; }, true, false},
      {"delete", [] { return Modal{DeleteConfirmModal{}}; }, true, false},
      {"viewer", [] { return Modal{ViewerModal{}}; }, false, false},  // closes only through its own control
      {"message", [] { return Modal{MessageModal{"Title", "Text", false}}; }, true, true},
      {"library", [] { return library(3); }, true, true},
      {"package", [] { return Modal{PackageOpenModal{}}; }, true, false},
      {"about", [] { return Modal{AboutModal{}}; }, true, false},
      {"archiver missing", [] { return Modal{ArchiverMissingModal{}}; }, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(closes(c.make(), {.escape = true}), c.on_escape) << c.name;
    EXPECT_EQ(closes(c.make(), {.enter = true}), c.on_enter) << c.name;
    // Without a key nothing may close, which shows that the key, and not the mere drawing, caused
    // the results above.
    EXPECT_FALSE(closes(c.make(), {})) << c.name;
  }
}

// Only show_modal runs here, so this pins down what closing alone does to the queue; the ending of
// a batch that happens when requests are carried out is not involved.
TEST_F(DialogFrame, RefusingAStatementEndsTheBatchOtherClosingsKeepIt) {
  queue_ = {"/b.qob", "/c.qob"};
  Modal password = PasswordPromptModal{std::nullopt, "/a.qob", {}};
  frame(password, {.escape = true});
  // The prompt was closed by Escape, yet both waiting archives are still queued.
  EXPECT_EQ(queue_.size(), 2u);
  Modal statement = LegalStatementModal{std::nullopt, "/a.qob", "Terms"};
  frame(statement, {.escape = true});
  EXPECT_TRUE(queue_.empty());
}

TEST_F(DialogFrame, ClicksOutsideTheCardReachNothingItsButtonsStillWork) {
  Modal about = AboutModal{};
  // Plays a whole frame: the screen's button registers first, then the dialog on top. Returns
  // whether the button was clicked and whether the dialog asked to close.
  auto under = [&](std::optional<toolkit::Vec2> p, bool click) {
    toolkit::PointerInput input;
    input.position = p;
    input.primary_click = click;
    ctx_.begin_frame(input);
    // The screen's own button, registered before the dialog as the frame does.
    const auto r = ctx_.interact("browser-button", {{10, 10}, {60, 40}}, toolkit::Sense::Click);
    DialogInputs in;
    in.screen = screen_;
    DialogRequests requests;
    show_modal(ctx_, painter_, about, in, requests);
    return std::pair{r.clicked, requests.next_modal.has_value()};
  };
  // The pointer rests there for one frame before the click. The button gets its answer before the
  // dialog registers in the same frame, so the layer above must already be known from the frame
  // before.
  under(toolkit::Vec2{20, 20}, false);
  EXPECT_EQ(under(toolkit::Vec2{20, 20}, true), (std::pair{false, false}));  // outside the card, on the button
  // About's card is 372 × 390 centred on the screen: "about-close" spans
  // (256, 405)–(406, 449).
  under(toolkit::Vec2{330, 427}, false);
  // The same two frames on the card's own button: the click passes the blocking layer and closes
  // the dialog, while the screen's button stays untouched.
  EXPECT_EQ(under(toolkit::Vec2{330, 427}, true), (std::pair{false, true}));
}

TEST_F(DialogFrame, MessageMarkFollowsSuccessAndALongTextStopsAtTheScreen) {
  const skin::Palette p = skin::current_palette();
  // Finds the mark by its radius of 24 and returns the stroke colour; an empty result fails the
  // comparison instead of passing unnoticed.
  auto mark_colour = [&] {
    for (const PaintCall& c : painter_.calls())
      if (c.kind == PaintKind::StrokeCircle && c.circle_radius == 24) return std::optional(c.stroke.colour);
    return std::optional<toolkit::Rgba8>();
  };
  Modal ok = MessageModal{"The archive is intact", "Every file was decompressed.", true};
  frame(ok);
  EXPECT_EQ(mark_colour(), toolkit_colour(p.ok));
  // The success mark has no filled circle, so the absence of one proves that the dot of the
  // exclamation mark was not painted with it.
  EXPECT_TRUE(std::ranges::none_of(painter_.calls(), [](const PaintCall& c) { return c.kind == PaintKind::FillCircle; }));
  Modal failed = MessageModal{"Extraction failed", "Disk full.", false};
  frame(failed);
  EXPECT_EQ(mark_colour(), toolkit_colour(p.danger));  // the exclamation mark's dot
  EXPECT_TRUE(std::ranges::any_of(painter_.calls(), [](const PaintCall& c) { return c.kind == PaintKind::FillCircle; }));

  // 200 lines are far taller than the screen leaves room for, which forces the card to its upper
  // limit.
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "A warning line that wraps.\n";
  Modal overlong = MessageModal{"Extracted, with warnings", long_text, false};
  frame(overlong);
  const auto card = card_rect();
  ASSERT_TRUE(card);
  // With H = 560 the text counts for at most 260, and 260 + 230 = 490, the same as 560 − 70.
  EXPECT_FLOAT_EQ(card->height(), 560 - 70);
  // The text is cut above the OK button.
  for (const PaintCall& c : painter_.calls())
    if (c.kind == PaintKind::Text && c.text.starts_with("A warning")) {
      // The card spans 35 to 525, so no text line may show below 449; otherwise it would run into
      // the button.
      EXPECT_LE(c.clip.max.y, card->max.y - 76);
    }
}

// A warning's long name keeps its start and its end inside the card: the
// text is centred, so a line wider than the card would lose both sides.
TEST_F(DialogFrame, WarningsKeepTheStartOfALongNameInsideTheCard) {
  // 139 characters without a space, so the name cannot be wrapped between words and has to be
  // shortened in its middle.
  const std::string name = "pipes/" + std::string(120, 'x') + "/the-end.fifo";
  Modal modal = MessageModal{"Extracted, with warnings",
                             "Skipping the FIFO '" + name + "': special files are not created when extracting.", false};
  frame(modal);
  const std::optional<Rect> card = card_rect();
  ASSERT_TRUE(card);
  bool start = false, end = false;
  for (const PaintCall& c : painter_.calls()) {
    // Skips the mark and the title, which stand in the top 124 points of the card and follow other
    // width rules.
    if (c.kind != PaintKind::Text || c.rect.min.y < card->min.y + 124) continue;
    // The card is 400 wide with 30 kept free on each side, leaving the text 340; one point of
    // slack allows for rounding.
    EXPECT_GE(c.rect.min.x, card->min.x + 30 - 1) << c.text;
    EXPECT_LE(c.rect.max.x, card->max.x - 30 + 1) << c.text;
    // The flags gather over all lines, because the start and the end of the name need not be
    // painted in the same call.
    start |= c.text.find("'pipes/xx") != std::string::npos;
    // The end counts only together with an ellipsis in the same line, which proves the middle was
    // cut out and not merely wrapped.
    end |= c.text.find("xx/the-end.fifo'") != std::string::npos && c.text.find("\u2026") != std::string::npos;
  }
  EXPECT_TRUE(start && end);
}

TEST_F(DialogFrame, MessageTitleAndLibraryNameStandInTheDisplayFace) {
  struct Case {
    const char* what;
    std::function<Modal()> make;
    const char* text;
    float size;
  };
  const Case cases[] = {
      {"message", [] { return Modal{MessageModal{"Extraction failed", "Disk full.", false}}; }, "Extraction failed", 19},
      {"sound bank", [] { return library(3); }, "Strings", 21},
  };
  for (const Case& c : cases) {
    Modal modal = c.make();
    frame(modal);
    const auto found = std::ranges::find_if(
        painter_.calls(), [&](const PaintCall& call) { return call.kind == PaintKind::Text && call.text == c.text; });
    // Stops here when the text was not painted, as the font is read through the iterator next.
    ASSERT_NE(found, painter_.calls().end()) << c.what;
    EXPECT_EQ(found->font.family, "display") << c.what;
    EXPECT_EQ(found->font.size, c.size) << c.what;
  }
}

TEST_F(DialogFrame, InformationDialogsShowTheirTexts) {
  EXPECT_EQ(library_count_text(1), "1 patch");
  // Zero takes the plural; only exactly one is singular.
  EXPECT_EQ(library_count_text(0), "0 patches");
  EXPECT_EQ(library_count_text(12), "12 patches");
  EXPECT_EQ(library_title(std::get<LibraryInfoModal>(library(1, SoundBankKind::Tresolo)).info), "TRESOLO LIBRARY");

  Modal about = AboutModal{};
  frame(about);
  EXPECT_TRUE(painted_text("Version 1.13.10"));
  EXPECT_TRUE(painted_text("Oxtel"));
  Modal missing = ArchiverMissingModal{};
  frame(missing);
  EXPECT_TRUE(painted_text("Cannot find quobra next to this program."));
  Modal bank = library(1);
  frame(bank);
  EXPECT_TRUE(painted_text("1 patch"));
  // An author of blanks gives no "by" line.
  auto blank_author = library(2);
  // Blanks alone count as no author. Testing for an empty string would let them through and paint
  // a "by" with nothing after it.
  std::get<LibraryInfoModal>(blank_author).info.author = "   ";
  frame(blank_author);
  EXPECT_TRUE(std::ranges::none_of(painter_.calls(),
                                   [](const PaintCall& c) { return c.kind == PaintKind::Text && c.text.starts_with("by "); }));
  // The file's own texts carry no controls, and its name and author cannot
  // disguise themselves (the description is prose: its direction marks stay).
  auto disguised = library(3);
  // The escape is a right-to-left override, which would make the tail read backwards and show a
  // false file ending. It takes exactly four digits, so the g after it is text.
  std::get<LibraryInfoModal>(disguised).info.name = "Strings\u202Egpj.exe";
  std::get<LibraryInfoModal>(disguised).info.author = "Ada\x1B[2J";
  std::get<LibraryInfoModal>(disguised).info.description = "Warm\x1B[2J pads";
  frame(disguised);
  EXPECT_TRUE(painted_text("Strings\uFFFDgpj.exe"));
  // Only the control character is replaced, and the rest of the sequence remains as
  // harmless-looking plain text. The replacement mark shows that something stood there.
  EXPECT_TRUE(painted_text("by Ada\uFFFD[2J"));
  EXPECT_TRUE(painted_text("Warm\uFFFD[2J pads"));
  // A long author is cut to the card's lines, not run past its edges.
  auto long_author = library(2);
  std::get<LibraryInfoModal>(long_author).info.author = std::string(200, 'a');
  frame(long_author);
  const std::vector<PaintCall> calls = painter_.calls();
  const auto by = std::ranges::find_if(
      calls, [](const PaintCall& c) { return c.kind == PaintKind::Text && c.text.starts_with("by "); });
  ASSERT_NE(by, calls.end());
  EXPECT_TRUE(by->text.ends_with("\u2026")) << by->text;
  // The card is 460 wide, so 416 leaves 22 on each side.
  EXPECT_LE(by->rect.width(), 416);
  // Without a picture the cover dialog shows the tile's placeholder.
  Modal cover = CoverModal{};
  frame(cover);
  EXPECT_TRUE(painted_text("No cover"));
}

TEST_F(DialogFrame, RequestsAreCarriedOutInTheirOrder) {
  RecordingHost host;
  ExtractorApp app;
  app.modal = AboutModal{};
  // The next dialog first, then the reopening, whose failure replaces it.
  DialogRequests requests;
  requests.next_modal = NoModal{};
  // The file does not exist in the fresh folder, so opening it must fail and bring up a message.
  requests.reopen_with_password.emplace((folder_.path() / "missing.qob").string(), SecretString("pw"));
  carry_out_dialog_requests(app, host, std::move(requests));
  // Had NoModal been applied after the reopening, the message would be gone and the user would
  // never learn of the failure.
  EXPECT_TRUE(std::holds_alternative<MessageModal>(app.modal));

  // An extraction started first leaves no room for the reopening: one job at a time.
  app.view.emplace();
  app.view->archive_path = "/a.qob";
  DialogRequests both;
  // Both requests arrive in one frame. The extraction comes earlier in the order and takes the job
  // slot, so the reopening finds it in use.
  both.extract_request.emplace();
  both.extract_request->destination = "/out";
  both.reopen_after_approval.emplace("/b.qob", std::nullopt);
  carry_out_dialog_requests(app, host, std::move(both));
  EXPECT_EQ(host.extractions, std::vector<std::string>{"/out"});
  // The second archive never got as far as being listed.
  EXPECT_TRUE(host.listed.empty());
  exit_extractor_app(app);

  // A deletion without an open archive is dropped; with one it runs.
  ExtractorApp closed;
  DialogRequests del;
  // The list is present but empty; its presence alone makes it a request, so the outcome depends
  // only on whether an archive is open.
  del.delete_nodes.emplace();
  carry_out_dialog_requests(closed, host, std::move(del));
  EXPECT_FALSE(closed.job);
  closed.view.emplace();
  closed.view->archive_path = "/a.qob";
  DialogRequests del2;
  del2.delete_nodes.emplace();
  carry_out_dialog_requests(closed, host, std::move(del2));
  ASSERT_TRUE(closed.job);
  EXPECT_EQ(closed.job->kind, JobKind::Deleting);
  // A single entry also proves that the first deletion, made without an archive, never reached the
  // host.
  EXPECT_EQ(host.deleted, std::vector<std::string>{"/a.qob"});
  exit_extractor_app(closed);
  // The flag is shared by the whole process; lowering it keeps a cancellation from this test from
  // reaching the jobs of later ones.
  CANCEL_REQUESTED.store(false);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST_F(DialogFrame, DialogStepTakesTheOneShotFlagsAndSkipsAnUnsetScreen) {
  RecordingHost host;
  ExtractorApp app;
  app.modal = PasswordPromptModal{std::nullopt, "/a.qob", {}};
  app.focus_password = true;
  app.find_request = true;
  // The corners are swapped to infinity, which makes an empty rectangle, as for a screen not laid
  // out yet. Escape is held down to show that even a closing key has no effect.
  run_dialog_step(app, host, ctx_, painter_, Rect{{kInf, kInf}, {-kInf, -kInf}}, {.escape = true});
  EXPECT_TRUE(app.focus_password);  // not shown: nothing taken, nothing closed
  EXPECT_TRUE(std::holds_alternative<PasswordPromptModal>(app.modal));
  run_dialog_step(app, host, ctx_, painter_, screen_, {});
  // One drawn frame is enough to take both flags, so the field is not focused again on every later
  // frame.
  EXPECT_FALSE(app.focus_password);
  EXPECT_FALSE(app.find_request);
  EXPECT_EQ(app.dialog_cover.reads(), 1);  // the prompt asks for its archive's picture once
  run_dialog_step(app, host, ctx_, painter_, screen_, {.escape = true});
  // The second frame asks for the same path and is answered from the cache, without another read.
  EXPECT_EQ(app.dialog_cover.reads(), 1);
  EXPECT_TRUE(std::holds_alternative<NoModal>(app.modal));
}

}  // namespace
}  // namespace quobra
