// The main screen's centre and rows on the recording toolkit: the progress
// figure and ring, Escape, the preset row and its pills, the drop zone and
// its menu, the results actions, the destination row and the top bar's
// clicks, each driven through whole frames with scripted pointer and keys.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "archiver/archiver_app.h"
#include "archiver/archiver_test_support.h"
#include "archiver/compress_job.h"
#include "archiver/drop_zone.h"
#include "archiver/preset_row.h"
#include "archiver/progress_view.h"
#include "archiver/results_view.h"
#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "textshape/text_shaper.h"
#include "settings/settings_file.h"
#include "util/progress_state.h"
#include "util/wait_for_tests.h"
#include "window_kit/shaped_texts_for_tests.h"
#include "window_kit/window_utilities.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::ArchiverWorld;
using testing_support::RecordingWindowPort;
using toolkit::FrameInput;
using toolkit::Key;
using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::RecordingContext;
using toolkit::RecordingPainter;
using toolkit::Rect;
using toolkit::Vec2;
using testing::wait_until;

constexpr Vec2 kRingCentre{250, 209};  // cx and W's top + 208

// One window on the fake: its actions recorded, its frames driven with input.
struct Screen {
  ArchiverWorld world;
  RecordingContext ctx;
  RecordingWindowPort port;
  std::unique_ptr<ArchiverApp> app;
  std::vector<std::vector<std::string>> compressed;
  std::vector<std::string> extractor_starts;
  std::optional<std::vector<std::string>> files_to_choose;
  std::vector<std::optional<std::string>> destination_starts;
  std::optional<std::string> destination_to_choose;
  std::vector<PaintCall> calls;

  explicit Screen(const std::optional<InitialCompressRequest>& request = std::nullopt) {
    ArchiverActions actions;
    actions.compress_into_destination = [this](ArchiverApp&, const std::vector<std::string>& paths) {
      compressed.push_back(paths);
    };
    actions.launch_extractor = [this](const std::string& text, bool, bool) -> std::optional<std::string> {
      extractor_starts.push_back(text);
      return std::nullopt;
    };
    actions.choose_files = [this] { return files_to_choose; };
    actions.choose_folder = [this] { return files_to_choose; };
    actions.choose_destination = [this](const std::optional<std::string>& start) {
      destination_starts.push_back(start);
      return destination_to_choose;
    };
    app = new_archiver_app(ctx, {}, request, std::move(actions), {});
    frame();
  }

  const std::vector<PaintCall>& frame(const FrameInput& input = {}) {
    RecordingPainter painter;
    ctx.begin_frame(input);
    update_archiver_app(*app, ctx, painter, port);
    calls = painter.calls();
    return calls;
  }
  static FrameInput at(Vec2 p) {
    FrameInput input;
    input.pointer.position = p;
    return input;
  }
  // The pointer rests on p for a frame, presses there, then releases.
  void click(Vec2 p) {
    frame(at(p));
    FrameInput down = at(p);
    down.pointer.primary_down = true;
    down.pointer.primary_pressed = true;
    down.pointer.press_origin = p;
    frame(down);
    FrameInput up = at(p);
    up.pointer.primary_click = true;
    frame(up);
  }
  void press(Key key, std::optional<Vec2> pointer = std::nullopt) {
    FrameInput input;
    input.pointer.position = pointer;
    input.keys.push_back({key, {}, false});
    frame(input);
  }
  const PaintCall* text(std::string_view wanted) const {
    for (const PaintCall& call : calls)
      if (call.kind == PaintKind::Text && call.text == wanted) return &call;
    return nullptr;
  }
  Vec2 centre_of(std::string_view wanted) const {
    const PaintCall* call = text(wanted);
    EXPECT_NE(call, nullptr) << wanted;
    return call ? call->rect.centre() : Vec2{-100, -100};
  }
  void set_running() {
    app->job = CompressJob{};
    app->job.state = CompressJob::State::Running;
    app->job.label = "a.txt";
    app->job.started = std::chrono::steady_clock::now();
  }
  void set_done(bool skipped = false) {
    app->job = CompressJob{};
    app->job.state = CompressJob::State::Done;
    app->job.output = "/out/a.qob";
    app->job.input_bytes = 2000;
    app->job.archive_bytes = 500;
    app->job.skipped = skipped;
  }
};

TEST(ProgressView, FigureAndCounters) {
  EXPECT_EQ(progress_target_percent(100, 100), 99.0f);
  EXPECT_EQ(progress_target_percent(0, 0), 0.0f);
  EXPECT_EQ(progress_target_percent(50, 0), 99.0f);  // done above a total of 0 is held to it
  float shown = 0;
  for (int i = 0; i < 600; ++i) shown = eased_percent(shown, progress_target_percent(100, 100), 1.0 / 60);
  EXPECT_NEAR(shown, 99.0f, 0.01f);
  EXPECT_LE(shown, 99.0f);
  EXPECT_NEAR(eased_percent(0, 99, 0), eased_percent(0, 99, 0.001), 1e-6);  // a 0 step counts as 1 ms

  EXPECT_NE(progress_counter_line(100, 100, 40, 12).find("Time 0 s"), std::string::npos);
  EXPECT_NE(progress_counter_line(50, 100, 20, 10).find("Ratio 40%"), std::string::npos);
  EXPECT_EQ(progress_counter_line(0, 100, 0, 3), "Ratio …   ·   Time …   ·   Size …");
  EXPECT_EQ(progress_counter_line(10, 100, 0, 3), "Ratio …   ·   Time …   ·   Size …");
  struct Duration {
    double seconds;
    const char* text;
  } durations[] = {{89.6, "90 s"}, {90, "1.5 min"}, {5400, "1.5 h"}};
  for (const auto& d : durations) EXPECT_EQ(format_duration(d.seconds), d.text) << d.seconds;
  EXPECT_EQ(progress_phase_word(1), "ANALYSING");
  EXPECT_EQ(progress_phase_word(2), "COMPRESSING");
  EXPECT_EQ(progress_phase_word(3), "FINISHING");
}

// What the progress view shapes in an Arabic window: every counter keeps
// its number beside its unit on screen.
TEST(ProgressView, ArabicCountersKeepNumbersWithTheirUnits) {
  const LanguageIndex saved = CURRENT_LANGUAGE.load();
  CURRENT_LANGUAGE = 4;
  const std::u32string shown = visual_order(progress_counter_line(400'000'000, 1'000'000'000, 155'800'000, 240));
  CURRENT_LANGUAGE = saved;
  for (std::u32string_view whole : {U"389.5 MB", U"6.0 min", U"39%"})
    EXPECT_NE(shown.find(whole), std::u32string::npos) << std::string(whole.begin(), whole.end());
}

// The label under the ring is the dropped item's name: a name mixing a
// left-to-right script with Arabic reads in its own order in every
// interface, the right-to-left one included.
TEST(ProgressView, AMixedNameUnderTheRingReadsInItsOwnOrder) {
  testing_support::LanguageGuard guard;
  testing_support::ShapedTextsSeen shaped;
  Screen s;
  s.set_running();
  s.app->job.label = "Пакет 包 حزمة.bin";
  for (const LanguageIndex language : {LanguageIndex{0}, LanguageIndex{8}, LanguageIndex{1}, LanguageIndex{4}}) {
    CURRENT_LANGUAGE = language;
    SCOPED_TRACE(language_code(language));
    shaped.reset();
    s.frame();
    const std::vector<std::string> labels = shaped.containing("Пакет");
    ASSERT_FALSE(labels.empty());
    for (const std::string& label : labels) EXPECT_EQ(visual_order(label), U"Пакет 包 ةمزح.bin") << label;
  }
}

// A long name under the ring, and the finished archive's name, are cut with
// an ellipsis to the window's lines, in a shaped script as in any other:
// neither runs past the window's edges.
TEST(ProgressView, LongNamesUnderTheRingAreCutToTheWindow) {
  testing_support::ShapedTextsSeen shaped;
  Screen s;
  const std::string latin(120, 'n');
  const std::string arabic = "\u062A\u0642\u0631\u064A\u0631 \u0637\u0648\u064A\u0644 \u062C\u062F\u0627";
  std::string long_arabic;
  for (int i = 0; i < 30; ++i) long_arabic += arabic + " ";
  // The label drawn on the ring's line (y0 + 21): its text and rectangle.
  auto name_line = [&](std::string_view start) -> std::pair<std::string, Rect> {
    for (const PaintCall& call : s.calls)
      if (call.kind == PaintKind::Text && call.text.starts_with(start)) return {call.text, call.rect};
    for (const std::string& text : shaped.containing(std::string(start)))
      if (text.find("\u2026") != std::string::npos)
        for (const PaintCall& call : s.calls)
          if (call.kind == PaintKind::Image && call.rect.centre().y > kRingCentre.y + 130) return {text, call.rect};
    return {};
  };
  for (bool done : {false, true}) {
    for (const std::string& name : {latin, long_arabic}) {
      SCOPED_TRACE((done ? "results, " : "progress, ") + name.substr(0, 8));
      if (done) {
        s.set_done();
        s.app->job.output = "/out/" + name + ".qob";
      } else {
        s.set_running();
        s.app->job.label = name;
      }
      shaped.reset();
      s.frame();
      const auto [text, rect] = name_line(name.substr(0, 6));
      EXPECT_NE(text.find("\u2026"), std::string::npos) << text;
      EXPECT_GT(rect.width(), 300);
      EXPECT_LE(rect.width(), 460);
      EXPECT_GE(rect.min.x, 0);
      EXPECT_LE(rect.max.x, 500);
    }
  }
}

TEST(ProgressView, EscapeCancelsOnceAndNotUnderADialog) {
  Screen s;
  CANCEL_REQUESTED.store(false);
  s.set_running();
  s.app->dialog.kind = ArchiverDialogKind::About;
  s.press(Key::Escape);
  EXPECT_FALSE(CANCEL_REQUESTED.load()) << "Escape belongs to the dialog";
  s.app->dialog.kind = ArchiverDialogKind::None;
  s.press(Key::Escape, Vec2{5, 5});
  EXPECT_TRUE(CANCEL_REQUESTED.load()) << "wherever the pointer is";
  s.press(Key::Escape);
  // Once asked, the button is drawn inert: its outline only, in the dim colour.
  bool inert = false;
  for (const auto& call : s.calls)
    inert |= call.kind == PaintKind::StrokeRoundedRect && call.rect == Rect{{180, 387}, {320, 419}};
  EXPECT_TRUE(inert);
  EXPECT_NE(s.text("a.txt"), nullptr);
  CANCEL_REQUESTED.store(false);
}

TEST(PresetRow, LayoutSelectionAndLabels) {
  PresetRowLayout ltr = layout_preset_row({20, 30, 25}, {30, 30, 40, 30}, 250, 100, false);
  EXPECT_EQ(ltr.level[0].min.x, 250 - (20 + 30 + 25 + 60 + 24 + 30 + 30 + 40 + 30 + 80 + 18) / 2.0f);
  EXPECT_EQ(ltr.level[1].min.x, ltr.level[0].max.x + 6);
  EXPECT_EQ(ltr.option[0].min.x, ltr.level[2].max.x + 12);
  EXPECT_EQ(ltr.level[0].height(), 18);
  PresetRowLayout rtl = layout_preset_row({20, 30, 25}, {30, 30, 40, 30}, 250, 100, true);
  // Mirrored as a whole: Split first, then Package, Cover, Legal, then Best, Medium, Fast.
  EXPECT_EQ(rtl.option[3].min.x, ltr.level[0].min.x);
  EXPECT_LT(rtl.option[0].max.x, rtl.level[2].min.x);
  EXPECT_EQ(rtl.level[2].min.x, rtl.option[0].max.x + 12);
  EXPECT_LT(rtl.level[1].max.x, rtl.level[0].min.x);
  EXPECT_EQ(rtl.level[0].max.x, ltr.option[3].max.x);

  // A row that fits is left alone; a wider one narrows every label by one
  // factor until the whole row (labels, paddings and gaps: 182) fills the room.
  std::array<float, 3> levels{20, 30, 25};
  std::array<float, 4> options{30, 30, 40, 30};
  fit_preset_row_to(levels, options, 500);
  EXPECT_EQ(levels[1], 30);
  std::array<float, 3> long_levels{60, 60, 60};
  std::array<float, 4> long_options{60, 60, 60, 60};
  fit_preset_row_to(long_levels, long_options, 392);
  EXPECT_FLOAT_EQ(long_levels[0], 30);
  EXPECT_FLOAT_EQ(long_options[3], 30);

  EXPECT_FALSE(level_preset_selected({1, 3}, 0) || level_preset_selected({1, 3}, 1) || level_preset_selected({1, 3}, 2));
  EXPECT_TRUE(level_preset_selected({1, 6}, 1));
  EXPECT_TRUE(level_preset_selected({2, 42}, 2));

  struct Split {
    bool split, sfx;
    const char* label;
  } splits[] = {{true, true, "EXE 734 MB"}, {false, true, "EXE"}, {true, false, "734 MB"}, {false, false, "Split"}};
  for (const auto& c : splits) EXPECT_EQ(split_pill_label(c.split, c.sfx, 734'003'200), c.label) << c.label;

  struct Start {
    std::uint64_t bytes;
    bool split;
    const char* text;
    std::int64_t preset;
  } starts[] = {{734'003'200 + 5, true, "700", 1}, {1'000'000'000, true, "953", -1}, {104'857'600, true, "100", 0},
                {734'003'200, false, "", -1}};
  for (const auto& c : starts) {
    SplitDialogStart start = split_dialog_start(c.bytes, c.split, true);
    EXPECT_EQ(start.size_text, c.text) << c.bytes;
    EXPECT_EQ(start.preset_index, c.preset) << c.bytes;
    EXPECT_TRUE(start.sfx);
    EXPECT_FALSE(start.unit_gb);
  }
}

TEST(PresetRow, PillsAreInertWhileBusyOrUnderADialog) {
  Screen s;
  const Vec2 legal = s.centre_of("§ Legal");
  const Vec2 best = s.centre_of("Best");

  s.set_running();
  s.click(legal);
  EXPECT_EQ(s.app->dialog.kind, ArchiverDialogKind::None);
  s.click(best);
  EXPECT_TRUE(level_preset_selected(s.app->level, 1)) << "levels stay while a job runs";

  s.app->job = CompressJob{};
  s.app->dialog.kind = ArchiverDialogKind::About;
  s.click(legal);
  EXPECT_EQ(s.app->dialog.kind, ArchiverDialogKind::About);
  s.click(best);
  EXPECT_TRUE(level_preset_selected(s.app->level, 1)) << "the dialog's backdrop takes the click";

  s.app->dialog.kind = ArchiverDialogKind::None;
  s.click(legal);
  EXPECT_EQ(s.app->dialog.kind, ArchiverDialogKind::Legal);

  s.app->legal_text = " \n";
  EXPECT_TRUE(legal_dialog_attach_start(*s.app)) << "nothing to attach yet";
  s.app->legal_text = "Terms";
  EXPECT_FALSE(legal_dialog_attach_start(*s.app));
  s.app->cover_on = true;
  EXPECT_FALSE(option_pills(*s.app)[1].on) << "Cover on without a picture";
}

TEST(DropZone, HoverMenuAndHandOver) {
  Screen s;
  s.port.hovering = true;
  s.frame();
  EXPECT_NE(s.text("Release to compress"), nullptr);
  s.port.hovering = false;
  s.world.env.set("QUOBRA_GUI_HOVER", "");
  s.frame();
  EXPECT_NE(s.text("Drop a file or a folder to compress it"), nullptr) << "only real files read Release";
  s.world.env.unset("QUOBRA_GUI_HOVER");
  EXPECT_EQ(s.ctx.shortest_delay(), 0.033);

  // The target opens the menu; Escape closes it only with the pointer outside.
  s.click(kRingCentre);
  ASSERT_TRUE(s.app->chooser_open);
  s.press(Key::Escape, kRingCentre + Vec2{0, 60});
  EXPECT_TRUE(s.app->chooser_open);
  s.press(Key::Escape, Vec2{40, 300});
  EXPECT_FALSE(s.app->chooser_open);

  // What the menu's chooser returns is compressed; a lone archive opens the Extract dialog.
  s.files_to_choose = std::vector<std::string>{"/x/a.txt", "/x/b.txt"};
  s.click(kRingCentre);
  s.frame(Screen::at(kRingCentre));
  s.click(s.centre_of("Choose files"));
  EXPECT_FALSE(s.app->chooser_open);
  ASSERT_EQ(s.compressed.size(), 1u);
  EXPECT_EQ(s.compressed[0], (std::vector<std::string>{"/x/a.txt", "/x/b.txt"}));

  const fs::path archive = s.world.folder.path() / "photos.qob";
  std::ofstream(archive, std::ios::binary) << std::string("\x89QOB\r\n\x1A\n\x03\x00\x00\x00", 12);
  s.files_to_choose = std::vector<std::string>{archive.string()};
  s.click(s.centre_of("choose a folder"));
  EXPECT_EQ(s.app->dialog.kind, ArchiverDialogKind::Extract);
  ASSERT_TRUE(s.app->dialog.extract);
  EXPECT_EQ(s.app->dialog.extract->destination, (s.world.folder.path() / "photos").string());
  EXPECT_EQ(s.compressed.size(), 1u);

  // A second volume chosen alone opens the set's first volume.
  s.app->dialog = ArchiverDialog{};
  fs::copy_file(archive, s.world.folder.path() / "set.qob");
  std::ofstream(s.world.folder.path() / "set.q01", std::ios::binary) << "rest of the set";
  s.files_to_choose = std::vector<std::string>{(s.world.folder.path() / "set.q01").string()};
  s.click(s.centre_of("choose files"));
  ASSERT_EQ(s.app->dialog.kind, ArchiverDialogKind::Extract);
  EXPECT_EQ(s.app->dialog.extract->archive_path, (s.world.folder.path() / "set.qob").string());
  EXPECT_EQ(s.app->dialog.extract->volume_count, 2u);
}

TEST(DropZone, FailureLineIsCutAtSeventyCharacters) {
  const std::string seventy_e(70, 'e');
  std::string accents;
  for (int i = 0; i < 80; ++i) accents += "é";
  struct Case {
    std::string message, shown;
  } cases[] = {
      {"Cannot use the destination folder: File exists\nsecond line", "Cannot use the destination folder: File exists"},
      {"first\r\nsecond", "first"},
      {std::string(75, 'e'), seventy_e},
      {accents, accents.substr(0, 140)},  // 70 characters of two bytes, never half of one
      {"", ""},
      // A name in the message cannot disguise itself (U+202E) or carry controls.
      {"Cannot create 'invoice\xE2\x80\xAEgpj.exe': \x1B[2J",
       "Cannot create 'invoice\xEF\xBF\xBDgpj.exe': \xEF\xBF\xBD[2J"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_first_line(c.message), c.shown) << c.message;

  Screen s;
  s.app->job = CompressJob::failed("Choose a destination folder first.");
  s.frame();
  EXPECT_NE(s.text("Choose a destination folder first."), nullptr);
}

// A failure quoting a name that mixes scripts: the add command's English
// line reads as English in an English and an Arabic window, the window's
// Arabic sentence right to left, each with the name in its own order.
TEST(DropZone, AFailureQuotingAMixedNameKeepsItsOrder) {
  testing_support::LanguageGuard guard;
  testing_support::ShapedTextsSeen shaped;
  Screen s;
  std::vector<std::string> lines;
  for (const LanguageIndex language : {LanguageIndex{0}, LanguageIndex{4}}) {
    CURRENT_LANGUAGE = language;
    shaped.reset();
    s.app->job = CompressJob::failed("Cannot open 'Пакет 包 حزمة.bin': Permission denied");
    s.frame();
    lines = shaped.containing("Пакет");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
      EXPECT_EQ(visual_order(line), U"Cannot open 'Пакет 包 ةمزح.bin': Permission denied") << language_code(language);
  }
  shaped.reset();
  const std::string arabic = nothing_to_add_message({"/nowhere/Пакет 包 حزمة.bin"});
  ASSERT_TRUE(is_right_to_left_line(arabic)) << arabic;
  s.app->job = CompressJob::failed(arabic);
  s.frame();
  lines = shaped.containing("Пакет");
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_EQ(visual_order(line), visual_order(arabic)) << "read right to left, as the sentence is";
    EXPECT_NE(visual_order(line).find(U"Пакет 包 ةمزح.bin"), std::u32string::npos) << line;
  }
}

// A file manager's --add that no save dialog could place: the drop zone
// asks where the archive goes, and nothing starts before the user says.
TEST(DropZone, ARequestWithoutAChooserAsksWhereItGoes) {
  ArchiverWorld world;
  const fs::path item = world.folder.path() / "report.txt";
  std::ofstream(item) << "report\n";
  const fs::path output = world.folder.path() / "report.qob";
  Screen s(InitialCompressRequest{{item}, output, true});
  EXPECT_FALSE(s.app->job.running());
  EXPECT_NE(s.text("No file chooser could ask where to save report.qob."), nullptr);
  EXPECT_EQ(s.text("choose files"), nullptr);

  // The destination folder: handed on like a drop. Until a job runs, the
  // question stays (a refused destination may be typed again).
  s.click(s.centre_of("in the destination folder"));
  ASSERT_EQ(s.compressed.size(), 1u);
  EXPECT_EQ(s.compressed[0], std::vector<std::string>{item.string()});
  EXPECT_TRUE(s.app->unplaced_request);

  // Beside the files: the archive the launcher proposed.
  s.click(s.centre_of("save it beside the files"));
  ASSERT_TRUE(s.app->job.running());
  EXPECT_EQ(s.app->job.output, output);
  s.frame();
  EXPECT_FALSE(s.app->unplaced_request);
  exit_archiver_app(*s.app);
}

// A settings file that cannot take a value: said under the drop zone, with
// the file's path, from the next frame on.
TEST(DropZone, SettingsThatCannotBeSavedAreSaid) {
  Screen s;
  const fs::path folder_as_file = s.world.folder.path() / "settings-folder";
  fs::create_directories(folder_as_file);
  s.world.env.set("QUOBRA_GUI_SETTINGS", folder_as_file.string());
  s.frame();
  EXPECT_EQ(s.text("Settings cannot be saved: changes last until the window closes."), nullptr);
  EXPECT_FALSE(settings_set("sounds", "on"));
  s.frame();
  EXPECT_NE(s.text("Settings cannot be saved: changes last until the window closes."), nullptr);
  EXPECT_NE(s.text(folder_as_file.string()), nullptr);
  s.frame();
  EXPECT_NE(s.text("Settings cannot be saved: changes last until the window closes."), nullptr) << "it stays";
}

TEST(ResultsView, TitlesActionsAndTheRing) {
  Screen s;
  s.set_done(true);
  s.frame();
  EXPECT_NE(s.text("DONE · SOME FILES SKIPPED"), nullptr);
  EXPECT_NE(s.text("a.qob"), nullptr);
  EXPECT_NE(s.text("2 KB → 500 B  (25 %)  ·  0.0 s"), nullptr);
  EXPECT_EQ(results_detail_line(0, 10, 1.25), "0 B → 10 B  (100 %)  ·  1.2 s");
  EXPECT_EQ(results_file_name("/"), "");
  EXPECT_EQ(results_file_name("/out/x.qob/"), "x.qob");
  EXPECT_EQ(results_file_name("/out/invoice\xE2\x80\xAErob.qob"), "invoice\xEF\xBF\xBDrob.qob");

  s.click(s.centre_of("Open in Oxtel"));
  EXPECT_EQ(s.extractor_starts, std::vector<std::string>{"/out/a.qob"});
  s.click(s.centre_of("Compress more"));
  EXPECT_EQ(s.app->job.state, CompressJob::State::Idle);
  EXPECT_FALSE(s.app->chooser_open);

  s.set_done();
  s.frame();
  EXPECT_NE(s.text("DONE"), nullptr);
  s.click(kRingCentre);
  EXPECT_EQ(s.app->job.state, CompressJob::State::Idle);
  EXPECT_TRUE(s.app->chooser_open);

  EXPECT_EQ(results_action_order(false), (std::array<std::string_view, 3>{"show", "oxtel", "more"}));
  EXPECT_EQ(results_action_order(true), (std::array<std::string_view, 3>{"more", "oxtel", "show"}));
}

// A stand-in xdg-open on PATH that writes its argument to a file.
struct StandInOpener {
  explicit StandInOpener(ArchiverWorld& world) : log(world.folder.path() / "opened.txt") {
    fs::path bin = world.folder.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    world.env.set("PATH", bin.string() + ":/usr/bin:/bin");
  }
  // Waits for the opener's line; the opener is never waited for by the window.
  std::string wait_for_line() const {
    EXPECT_TRUE(wait_until([this] {
      std::error_code missing;
      return fs::file_size(log, missing) > 0 && !missing;
    })) << "the opener wrote no line";
    reap_finished_openers();
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    return line;
  }
  fs::path log;
};

TEST(DestinationRow, EditedTextIsSavedTrimmedWhenEditingEnds) {
  Screen s;
  const Vec2 field{200, 477};
  s.app->destination.clear();
  s.click(field);
  FrameInput typing = Screen::at(field);
  typing.typed_text = "  /data/out  ";
  s.frame(typing);
  EXPECT_EQ(s.app->destination, "  /data/out  ");
  EXPECT_EQ(settings_get("destination"), std::nullopt) << "typing alone writes nothing";
  s.click(Vec2{250, 300});  // elsewhere: the field loses the focus
  EXPECT_EQ(settings_get("destination"), "/data/out");
  EXPECT_EQ(s.app->destination, "  /data/out  ");

  s.set_running();
  s.click(field);
  FrameInput more = Screen::at(field);
  more.typed_text = "x";
  s.frame(more);
  EXPECT_EQ(s.app->destination, "  /data/out  ") << "the field takes no input while a job runs";
}

TEST(DestinationRow, OpenFolderCreatesThenOpensAndBrowseStartsThere) {
  Screen s;
  StandInOpener opener(s.world);
  const fs::path target = s.world.folder.path() / "made/here";
  const Vec2 open{365, 477}, browse{434, 477};
  s.app->destination = "  " + target.string() + "  ";
  s.click(open);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(opener.wait_for_line(), target.string());
  EXPECT_EQ(settings_get("destination"), target.string());

  s.destination_to_choose = (s.world.folder.path() / "chosen").string();
  s.click(browse);
  ASSERT_EQ(s.destination_starts.size(), 1u);
  EXPECT_EQ(s.destination_starts[0], target.string()) << "the chooser starts at the destination";
  EXPECT_EQ(s.app->destination, (s.world.folder.path() / "chosen").string());
  EXPECT_EQ(settings_get("destination"), (s.world.folder.path() / "chosen").string());

  // While a job runs Browse does nothing, and an open-folder notice never
  // takes the running job's place.
  s.set_running();
  s.click(browse);
  EXPECT_EQ(s.destination_starts.size(), 1u);
  s.app->destination = "   ";
  s.click(open);
  EXPECT_TRUE(s.app->job.running());
  s.app->job = CompressJob{};
  s.click(open);
  EXPECT_EQ(s.app->job.state, CompressJob::State::Failed);
  EXPECT_EQ(s.app->job.message, "Choose a destination folder first.");
}

TEST(TopBar, DialogsHoldBackAboutAndSwitchAndTheBandMovesTheWindow) {
  Screen s;
  const Vec2 about{499 - 26 - 64, 27}, to_oxtel{499 - 26 - 96, 27}, close{499 - 26, 27};
  s.app->dialog.kind = ArchiverDialogKind::Split;
  s.click(about);
  s.click(to_oxtel);
  EXPECT_EQ(s.app->dialog.kind, ArchiverDialogKind::Split);
  EXPECT_TRUE(s.extractor_starts.empty());
  s.app->dialog.kind = ArchiverDialogKind::None;
  s.set_running();
  s.click(to_oxtel);
  EXPECT_TRUE(s.extractor_starts.empty()) << "no switch while a job runs";
  s.app->job = CompressJob{};
  s.click(about);
  EXPECT_EQ(s.app->dialog.kind, ArchiverDialogKind::About);
  s.click(close);
  EXPECT_EQ(s.port.closes, 0) << "the dialog's backdrop covers the top bar too";
  s.app->dialog.kind = ArchiverDialogKind::None;
  s.click(close);
  EXPECT_EQ(s.port.closes, 1);

  s.frame(Screen::at({100, 60}));
  FrameInput press = Screen::at({100, 60});
  press.pointer.primary_down = true;
  press.pointer.primary_pressed = true;
  press.pointer.press_origin = Vec2{100, 60};
  s.frame(press);
  EXPECT_EQ(s.port.system_moves, 0) << "a press alone moves nothing";
  FrameInput drag = press;
  drag.pointer.position = Vec2{110, 66};
  drag.pointer.primary_pressed = false;
  drag.pointer.primary_drag_began = true;
  s.frame(drag);
  EXPECT_EQ(s.port.system_moves, 1);
}

}  // namespace
}  // namespace quobra
