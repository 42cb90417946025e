// The browser screen drawn on the recording toolkit: what each width shows,
// the breadcrumb of a deep chain, pointer clicks reaching the view, and the
// context menu.

#include <algorithm>

#include <gtest/gtest.h>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "oxtel/browser/browser_layout.h"
#include "oxtel/browser/browser_screen.h"
#include "oxtel/model/entry_order.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "toolkit/pointer_gestures.h"
#include "toolkit/recording_toolkit.h"
#include "window_kit/label_layout.h"
#include "window_kit/window_fonts.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;

// Drops what the browser asks of its window and answers with empty results, keeping only the
// sounds for the tests to check.
class NullHost final : public BrowserHost {
 public:
  void play_sound(BrowserSound sound) override { sounds.push_back(sound); }
  void copy_text(std::string_view) override {}
  void close_window() override {}
  void update_ui_scale(bool) override {}
  // The answer holds an empty optional, which means that no path was chosen, without a dialog ever
  // being shown.
  ChooserAnswer choose_file(std::string_view, std::string_view, std::string_view) override {
    return std::optional<std::string>{};
  }
  void open_file_in_window(const std::string&) override {}
  std::optional<std::string> find_archiver_program() override { return std::nullopt; }
  // A value-initialised std::expected<void, ...> holds success, so callers see a started program
  // although nothing runs.
  std::expected<void, std::string> start_program(const ProgramStart&) override { return {}; }
  void open_with_desktop(std::string_view) override {}
  // Grows in the order of the calls and isn't cleared between frames, so back() is the latest
  // sound of the test.
  std::vector<BrowserSound> sounds;
};

// Each test gets a fresh fixture, while the frames within one test share its context and input.
// That sharing lets a click frame hit the areas an earlier frame registered, and it means a
// changed input field stays changed until the test sets it back.
class BrowserScreenTest : public ::testing::Test {
 protected:
  // Points the settings at a file in the temporary folder before anything is drawn, because the
  // browser stores its details switch there. A failed font installation ends the test here, as its
  // body doesn't run after a fatal failure in SetUp.
  void SetUp() override {
    env.set("QUOBRA_GUI_SETTINGS", folder.path() / "settings.txt");
    ASSERT_TRUE(install_window_fonts(ctx.font_set()));
  }

  // Builds the view through build_archive_view, with rows that differ only in their names. Folders
  // need no rows of their own: "docs/a.txt" alone gives the folder docs and the file in it.
  static ArchiveView view_of(const std::vector<std::string>& names) {
    Listing listing;
    for (const std::string& name : names) listing.rows.push_back({name, "", 1000, 86400 * 365, 0644, 7, false});
    listing.archive_size = 1200;
    listing.engine = PayloadEngine::ZstdStream;
    return build_archive_view("/data/big.qob", std::nullopt, std::move(listing));
  }

  // Draws one whole frame on a painter of its own and returns the calls by value, so they outlive
  // that painter. The fixture's actions and requests are replaced each time and describe the last
  // frame only; a test that needs those of several frames must gather them, as gesture does.
  std::vector<PaintCall> draw(ArchiveView& view, float width, toolkit::PointerInput pointer = {}, float height = 700) {
    toolkit::RecordingPainter painter;
    ctx.begin_frame(pointer);
    actions.clear();
    requests = show_archive_browser(ctx, painter, host, view, input, {{0, 0}, {width, height}}, actions);
    return painter.calls();
  }

  // Matches the whole string of a Text call. A label that was cut, or one drawn as a picture,
  // isn't found, so this suits only labels expected in full and as text.
  static bool has_text(const std::vector<PaintCall>& calls, std::string_view text) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const PaintCall& c) { return c.kind == PaintKind::Text && c.text == text; });
  }

  // Clicks at a point: one frame to register the areas, one with the click.
  void click(ArchiveView& view, float width, toolkit::Vec2 at, bool double_click = false) {
    toolkit::PointerInput hover;
    hover.position = at;
    draw(view, width, hover);
    toolkit::PointerInput press = hover;
    press.primary_click = true;
    // The second click of a double click arrives as a click with this flag set as well, so both
    // are true in the same frame.
    press.primary_double_click = double_click;
    draw(view, width, press);
  }

  // Draws the frames the pointer's events make, as the window would, until
  // none waits; returns the actions of all of them.
  std::vector<BrowserAction> gesture(ArchiveView& view, toolkit::PointerGestures& pointer) {
    // Gathered here because draw empties the fixture's list on each frame. The loop draws at least
    // once, so a plain pointer move with no steps waiting still registers the areas under the
    // pointer.
    std::vector<BrowserAction> all;
    do {
      draw(view, 1200, pointer.take_frame());
      all.insert(all.end(), actions.begin(), actions.end());
    } while (pointer.steps_pending());
    return all;
  }
  // Only queues the events; nothing reaches the view until gesture draws the frames. With t = 1
  // the presses come at 1 and 1.15 and the releases at 1.05 and 1.2, so the next press needs a
  // clearly later time to count as a new click.
  static void double_click(toolkit::PointerGestures& pointer, toolkit::Vec2 at, double t) {
    for (double press : {t, t + 0.15}) {
      pointer.pressed(toolkit::PointerButton::Primary, at, press);
      pointer.released(toolkit::PointerButton::Primary, at, press + 0.05);
    }
  }
  // Counts over all commands the context has recorded in the test, not just those of the last
  // frame, so later checks compare running totals.
  long commands(toolkit::WindowCommandKind kind) const {
    return std::count_if(ctx.window_commands().begin(), ctx.window_commands().end(),
                         [&](const toolkit::WindowCommand& c) { return c.kind == kind; });
  }

  testing_support::LanguageGuard language_guard;  // tests switch the language freely
  // Declared before env and therefore destroyed after it, so the folder outlives the guard of the
  // variable that names a file in it.
  testing_support::TempFolder folder;
  testing_support::ScopedEnv env;
  toolkit::RecordingContext ctx;
  NullHost host;
  BrowserScreenInput input;
  BrowserScreenRequests requests;
  std::vector<BrowserAction> actions;
};

TEST_F(BrowserScreenTest, WidthsDecidePanesAndColumns) {
  ArchiveView view = view_of({"docs/a.txt", "docs/b.txt", "top.txt"});
  struct Case {
    float w;
    bool details;
    bool type;
  };
  // With DETAILS at 1000 the list is 444 wide (no TYPE); at 900 DETAILS goes
  // and the list grows to 636.
  const Case cases[] = {{1000, true, false}, {1001, true, false}, {900, false, true}, {1400, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const auto calls = draw(view, c.w);
    EXPECT_TRUE(has_text(calls, "FOLDERS"));
    EXPECT_TRUE(has_text(calls, "SPACE SAVED"));
    EXPECT_EQ(has_text(calls, "DETAILS"), c.details);
    EXPECT_EQ(has_text(calls, "TYPE"), c.type);
    EXPECT_TRUE(has_text(calls, "big.qob"));
  }
  // 1400 is wide enough for DETAILS, as the last case showed, so only the switch can hide it here.
  view.show_details = false;
  EXPECT_FALSE(has_text(draw(view, 1400), "DETAILS"));
}

TEST_F(BrowserScreenTest, ADeepChainShowsAnEllipsisThenTheInnermostCrumbs) {
  // One name of 30,000 nested folders, nearly 319,000 characters long. Building the tree, the
  // breadcrumb and the folder pane must all cope with that depth.
  std::string deep;
  for (int i = 0; i < 30000; ++i) deep += "level" + std::to_string(i) + "/";
  ArchiveView view = view_of({deep + "end.txt"});
  // Relies on the file being the last node, which makes its parent the innermost folder,
  // level29999.
  view.current = view.nodes.back().parent;
  // The folder was changed by hand rather than through an action, so the rows have to be marked as
  // out of date for the list to show end.txt.
  view.rows_dirty = true;
  const auto calls = draw(view, 1200);
  // These bytes are the UTF-8 form of "…", the crumb that stands for the levels left out.
  EXPECT_TRUE(has_text(calls, "\xE2\x80\xA6"));
  EXPECT_TRUE(has_text(calls, "level29999"));
  EXPECT_FALSE(has_text(calls, "level5"));  // neither as a crumb nor in the tree, whose top levels alone are open
  EXPECT_TRUE(has_text(calls, "end.txt"));
}

TEST_F(BrowserScreenTest, HostileNamesStayInTheirOwnRows) {
  // Control characters, a terminal escape, bidirectional overrides, a line
  // break and bytes that are not UTF-8, each in a name of its own.
  const std::vector<std::string> names{"a\x1b[2J\x07clear", "b\xE2\x80\xAEtxt.exe", "c\nsecond line",
                                       "d\xFF\xFE" "bad", "e\xE2\x81\xA6isolate", "f plain"};
  ArchiveView view = view_of(names);
  // Taken from the browser's own layout function, so the positions below follow the panes when
  // their sizes change.
  const BrowserPanes panes = browser_panes({{0, 0}, {1200, 700}}, true);
  const auto calls = draw(view, 1200);
  // The list's column header takes the first 40 points; the rows start beneath it.
  const float rows_top = panes.list.min.y + 40;
  int name_rows = 0;
  for (const PaintCall& c : calls) {
    if (c.kind != PaintKind::Text) continue;
    // Read as unsigned so that the bytes of multi-byte UTF-8 characters, 0x80 and above, pass; as
    // signed chars they could be negative and fail.
    for (unsigned char ch : c.text) EXPECT_GE(ch, 0x20) << "a control character reached the painter in " << c.text;
    // The left bound leaves out the start of the row, where its check box is. A name that ran past
    // the pane's right edge would not count as in the list, and the total at the end would then
    // fall short.
    const bool in_list = c.rect.min.x >= panes.list.min.x + 70 && c.rect.max.x <= panes.list.max.x &&
                         c.rect.min.y >= rows_top;
    // The first letter tells the names from the other texts of a row, and also which row each
    // belongs to.
    if (!in_list || c.text.empty() || c.text.front() < 'a' || c.text.front() > 'f') continue;
    // Row i of the list holds the i-th name (names sort as listed).
    const int row = c.text.front() - 'a';
    // Rows stand 32 apart and are 30 high. The name starting with "c" is row 2, so it must lie
    // between 64 and 94 points below rows_top.
    const float top = rows_top + 32.0f * static_cast<float>(row);
    EXPECT_LE(c.rect.height(), 24) << c.text << " is more than one line";
    EXPECT_GE(c.rect.min.y, top) << c.text;
    EXPECT_LE(c.rect.max.y, top + 30) << c.text;
    ++name_rows;
  }
  // Without this total the loop would also pass if it had found no names at all.
  EXPECT_EQ(name_rows, 6);
}

// Names in these scripts are painted as pictures, which carry no text to search for. The test
// therefore lays out each name in the font its row should use and looks for a picture of just that
// size. The folder has two cases because the list and the tree both show it, each in its own font.
TEST_F(BrowserScreenTest, NamesInShapedScriptsAreDrawnAtTheSizeOfTheirRows) {
  // Each shaped name, and the size its row draws every name at: list rows
  // in 13.5 ("ui" for folders), tree rows in "ui-light" 12.5.
  struct Case {
    std::string name;
    toolkit::FontId font;
  } cases[] = {
      {"b ملاحظات.txt", {"ui-light", 13.5f}},
      {"تقرير الشهر.txt", {"ui-light", 13.5f}},
      {"d सूची.txt", {"ui-light", 13.5f}},
      {"e مجلد", {"ui", 13.5f}},
      {"e مجلد", {"ui-light", 12.5f}},
  };
  ArchiveView view = view_of({"a plain.txt", "b ملاحظات.txt", "تقرير الشهر.txt", "d सूची.txt", "e مجلد/inner.txt"});
  const auto calls = draw(view, 1200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.font.family + " " + std::to_string(c.font.size));
    LabelLayout at_row_size = layout_label(ctx, content_label(c.name), c.font);
    const toolkit::Vec2 want = label_size(at_row_size);
    // Makes sure there is a real size to look for; an empty layout would make the comparison below
    // meaningless.
    ASSERT_GT(want.y, 0);
    const bool drawn = std::any_of(calls.begin(), calls.end(), [&](const PaintCall& call) {
      return call.kind == PaintKind::Image && std::abs(call.rect.width() - want.x) < 0.01f &&
             std::abs(call.rect.height() - want.y) < 0.01f;
    });
    EXPECT_TRUE(drawn) << "no picture of " << want.x << " x " << want.y;
    // The test made this layout itself, so it also gives it back.
    release_label_layout(at_row_size);
  }
}

TEST_F(BrowserScreenTest, TheSpaceSavedCaptionStaysInsideItsCardInEveryLanguage) {
  ArchiveView view = view_of({"a.txt", "b.txt"});
  for (int language = 0; language < 10; ++language) {
    // The language is global state; the fixture's guard looks after it once the test is over.
    CURRENT_LANGUAGE = static_cast<LanguageIndex>(language);
    for (float width : {900.0f, 1200.0f}) {
      SCOPED_TRACE(testing::Message() << "language " << language << ", width " << width);
      const BrowserPanes panes = browser_panes({{0, 0}, {width, 700}}, true);
      // The gauge card begins 128 points above the bottom of the folder pane, and its caption
      // starts 100 points in from the pane's left edge.
      const float gtop = panes.folders.max.y - 128, left = panes.folders.min.x + 100;
      const float card_right = panes.folders.max.x - 10;
      const auto calls = draw(view, width);
      int captions = 0;
      for (const PaintCall& c : calls) {
        if (c.kind != PaintKind::Text && c.kind != PaintKind::Image) continue;
        // The caption is found by its place, since its words change with the language and some
        // scripts paint it as a picture. It starts within half a point of left, and its middle
        // lies 8 to 32 points below gtop.
        if (std::abs(c.rect.min.x - left) > 0.5f || c.rect.centre().y < gtop + 8 || c.rect.centre().y > gtop + 32) continue;
        ++captions;
        // The card ends 10 points inside the pane and the caption must stop 8 before that, so 18
        // points stay free at the pane's right edge.
        EXPECT_LE(c.rect.max.x, card_right - 8) << "\"" << c.text << "\" runs over the card's edge";
      }
      // Exactly one match shows that the place above still finds the caption; with none, the width
      // check would never have run.
      EXPECT_EQ(captions, 1);
    }
  }
}

TEST_F(BrowserScreenTest, ClicksReachTheView) {
  ArchiveView view = view_of({"a.txt", "b.txt", "c.txt"});
  const BrowserPanes panes = browser_panes({{0, 0}, {1200, 700}}, true);
  // 40 for the column header and 15 for half of a 30-point row. Adding 32 moves the point to the
  // middle of the next row.
  const float first_row_middle = panes.list.min.y + 40 + 15;
  click(view, 1200, {panes.list.min.x + 200, first_row_middle + 32});
  EXPECT_EQ(view.selection, (NodeSet{view.rows[1]}));
  EXPECT_EQ(view.cursor, view.rows[1]);
  // A single click changes only the viewing state, which the browser does directly; actions are
  // for work done after the frame.
  EXPECT_TRUE(actions.empty());
  click(view, 1200, {panes.list.min.x + 200, first_row_middle + 32}, true);  // the second click of a double click
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<ActivateAction>(actions[0]).node, view.rows[1]);

  // A click on the name replaces the selection, while one on the check box adds to it: row 1 is
  // still selected and row 0 joins it.
  click(view, 1200, {panes.list.min.x + 20, first_row_middle});  // the first row's check box adds it
  EXPECT_EQ(view.selection.size(), 2u);
  // Five rows further down is row 5, and the list has only rows 0 to 2, so the click lands on
  // empty space.
  click(view, 1200, {panes.list.min.x + 200, first_row_middle + 32 * 5});  // below the rows: cleared
  EXPECT_TRUE(view.selection.empty());

  // The header's SIZE label sorts, largest first.
  const ListColumns cols = list_columns(panes.list.min.x, panes.list.max.x);
  // The label is aligned to the column's right edge, so a point 10 to the left of it and near the
  // middle of the header hits it.
  click(view, 1200, {cols.size_right - 10, panes.list.min.y + 18});
  EXPECT_EQ(view.sort_column, SortColumn::Size);
  EXPECT_FALSE(view.sort_ascending);

  // While a job runs, Up and the crumbs do nothing.
  view.search_text = "a";
  // The same point is clicked with and without a job running. The second click proves that the
  // button is there, so the missing action before it comes from busy alone.
  input.busy = true;
  click(view, 1200, {16 + 56 + 40 + 17, 77});
  EXPECT_TRUE(actions.empty());
  input.busy = false;
  click(view, 1200, {16 + 56 + 40 + 17, 77});
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<GoUpAction>(actions[0]));
}

TEST_F(BrowserScreenTest, DetailsSwitchIsStoredAndHeaderButtonsReportRequests) {
  ArchiveView view = view_of({"a.txt"});
  click(view, 1200, {1200 - 34, 124});
  EXPECT_FALSE(view.show_details);
  // Read back through the settings, which shows that the switch was stored and not just changed in
  // the view.
  EXPECT_EQ(settings_get("oxtel_details"), "0");
  click(view, 1200, {1200 - 26, 29});
  EXPECT_TRUE(requests.close_window);
  // Maximised, the browser is only checked to draw something.
  input.maximised = true;
  const auto calls = draw(view, 1200);
  EXPECT_FALSE(calls.empty());
}

TEST_F(BrowserScreenTest, AHeaderDoubleClickTogglesMaximisedAndOnlyADragPastTheThresholdMovesTheWindow) {
  using toolkit::WindowCommandKind;
  ArchiveView view = view_of({"a.txt"});
  toolkit::PointerGestures pointer;
  // A spot in the header that is clear of its buttons and the cover tile, so the window itself
  // takes the gesture.
  const toolkit::Vec2 header{300, 30};
  pointer.moved(header);
  gesture(view, pointer);
  // The first double click maximises and the second restores. They come at times 1 and 2, far
  // enough apart not to run together.
  for (bool maximised : {true, false}) {
    double_click(pointer, header, maximised ? 1 : 2);
    gesture(view, pointer);
    EXPECT_EQ(ctx.is_maximised(), maximised);
  }
  EXPECT_EQ(commands(WindowCommandKind::ToggleMaximised), 2);
  EXPECT_EQ(commands(WindowCommandKind::StartMove), 0);

  pointer.pressed(toolkit::PointerButton::Primary, header, 5);
  // A move of (4, 3) is 5 points long and still counts as a click that wobbled. The later (12, 3),
  // about 12.4 points from the press, is past the threshold. The button stays down between these
  // frames, so it is all one drag.
  pointer.moved(header + toolkit::Vec2{4, 3});
  gesture(view, pointer);
  EXPECT_EQ(commands(WindowCommandKind::StartMove), 0) << "within the threshold";
  pointer.moved(header + toolkit::Vec2{12, 3});
  gesture(view, pointer);
  EXPECT_EQ(commands(WindowCommandKind::StartMove), 1);
  // Dragging on and letting go must add nothing: a drag starts the window move once, and its
  // release is not taken for a click.
  pointer.moved(header + toolkit::Vec2{40, 3});
  pointer.released(toolkit::PointerButton::Primary, header + toolkit::Vec2{40, 3}, 5.5);
  gesture(view, pointer);
  EXPECT_EQ(commands(WindowCommandKind::StartMove), 1);
  EXPECT_EQ(commands(WindowCommandKind::ToggleMaximised), 2);
}

TEST_F(BrowserScreenTest, ADoubleClickOnAFoldedTreeFolderShowsItAndLeavesItFolded) {
  ArchiveView view = view_of({"a/b/c.txt", "a/d.txt", "e/f.txt"});
  // Node 0 is the root, so it can stand for "not found": the search starts at 1 and the check
  // after it rejects 0.
  NodeIndex a = 0;
  for (NodeIndex i = 1; i < view.nodes.size(); ++i)
    if (view.nodes[i].path == "a") a = i;
  ASSERT_NE(a, 0u);
  ASSERT_FALSE(view.expanded.contains(a));
  // The tree's second row (root, a, e), away from its expander.
  const BrowserPanes panes = browser_panes({{0, 0}, {1200, 700}}, true);
  // 34 points for the pane's heading, 27 for the root's row and 12 to reach about the middle of
  // the row for "a".
  const toolkit::Vec2 row_a{panes.folders.min.x + 120, panes.folders.min.y + 34 + 27 + 12};
  toolkit::PointerGestures pointer;
  pointer.moved(row_a);
  gesture(view, pointer);

  double_click(pointer, row_a, 1);
  const std::vector<BrowserAction> shown = gesture(view, pointer);
  ASSERT_FALSE(shown.empty());
  // The double click may ask for the folder more than once over its frames, so each action is
  // checked rather than their number. std::get throws if one is of another kind.
  for (const BrowserAction& action : shown) EXPECT_EQ(std::get<OpenFolderAction>(action).node, a);
  EXPECT_FALSE(view.expanded.contains(a)) << "a double click leaves the folder folded";

  // Nearly two seconds after the double click, so this press counts as a single click of its own.
  pointer.pressed(toolkit::PointerButton::Primary, row_a, 3);
  pointer.released(toolkit::PointerButton::Primary, row_a, 3.05);
  gesture(view, pointer);
  EXPECT_TRUE(view.expanded.contains(a)) << "a single click unfolds it";
}

TEST_F(BrowserScreenTest, ContextMenuOffersTheItemsAndClosesOnAChoice) {
  ExtractorApp state;
  state.view = view_of({"docs/a.txt", "b.txt"});
  // No browser frame is drawn in this test, so the rows are made here, before one is read. The
  // folder docs comes first, which leaves b.txt as row 1.
  refresh_search_results(*state.view);
  const NodeIndex file = state.view->rows[1];
  state.context_menu = ContextMenu{1150, 650, file};
  const Rect screen{{0, 0}, {1200, 700}};
  // The menu was opened 50 points from the screen's right and bottom edges, where it has no room
  // to open down and to the right.
  const Rect panel = context_menu_rect({1150, 650}, 6, screen);
  EXPECT_EQ(panel.max, (toolkit::Vec2{1150, 650}));  // up and to the left

  toolkit::RecordingPainter painter;
  toolkit::PointerInput hover;
  // 6 points for the panel's margin and 16 for half an item, which is the middle of the first
  // item.
  hover.position = toolkit::Vec2{panel.min.x + 60, panel.min.y + 6 + 16};
  ctx.begin_frame(hover);
  // Hovering alone must keep the menu open; this frame also registers the items for the click that
  // follows.
  EXPECT_FALSE(show_context_menu(ctx, painter, host, state, screen, false, actions));
  EXPECT_TRUE(has_text(painter.calls(), "Open in Notepad"));
  EXPECT_TRUE(has_text(painter.calls(), "Copy the path"));
  toolkit::PointerInput press = hover;
  press.primary_click = true;
  ctx.begin_frame(press);
  EXPECT_TRUE(show_context_menu(ctx, painter, host, state, screen, false, actions));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<ViewAction>(actions[0]).node, file);
  EXPECT_EQ(host.sounds.back(), BrowserSound::Click);

  // show_context_menu appends to the list, and draw, which would empty it, isn't used here.
  actions.clear();
  ctx.begin_frame(toolkit::PointerInput{});
  EXPECT_TRUE(show_context_menu(ctx, painter, host, state, screen, true, actions));  // Escape
  EXPECT_TRUE(actions.empty());
}

// The header's cover tile: the picture once it arrived, the placeholder
// while it loads, nothing for an archive without one; a click while nothing
// else holds the window asks for the Cover dialog.
TEST_F(BrowserScreenTest, CoverTileShowsThePictureOrItsPlaceholderAndItsClickAsksForTheDialog) {
  ArchiveView view = view_of({"a.txt"});
  // A single pixel is enough, as the test only needs a handle to recognise in the recorded calls.
  const toolkit::TextureHandle picture = ctx.upload_rgba_texture("oxtel-cover", {1, 1, {1, 2, 3, 255}});
  // The tile has no text, so it is found by its shape: a rounded square of 44 points whose top is
  // at 7. The placeholder uses the same tile, which is why this can't tell the two apart and
  // shows_picture is needed as well.
  auto tile_of = [](const std::vector<PaintCall>& calls) -> std::optional<Rect> {
    for (const PaintCall& c : calls)
      if (c.kind == PaintKind::FillRoundedRect && c.rect.width() == 44 && c.rect.height() == 44 && c.rect.min.y == 7)
        return c.rect;
    return std::nullopt;
  };
  auto shows_picture = [&](const std::vector<PaintCall>& calls) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const PaintCall& c) { return c.kind == PaintKind::Image && c.texture == picture; });
  };
  struct Case {
    CoverStatus status;
    bool tile;
    bool picture;
  } cases[] = {{CoverStatus::None, false, false}, {CoverStatus::Loading, true, false}, {CoverStatus::Shown, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    input.cover = {c.status, c.status == CoverStatus::Shown ? picture : nullptr};
    const auto calls = draw(view, 1200);
    const std::optional<Rect> tile = tile_of(calls);
    ASSERT_EQ(tile.has_value(), c.tile);
    EXPECT_EQ(shows_picture(calls), c.picture);
    // Without a cover there is no tile to click, so that case ends here.
    if (!tile) continue;
    click(view, 1200, tile->centre());
    EXPECT_TRUE(requests.open_cover);
    input.dialog_open = true;  // not while a dialog is open
    click(view, 1200, tile->centre());
    EXPECT_FALSE(requests.open_cover);
    // input lasts across the cases, so a dialog left open would block the next case's click.
    input.dialog_open = false;
  }
}

// At the window's default size (1,120 × 720, the screen a point in on every
// side) the archive's description has room for all its rows: it has no buttons.
TEST_F(BrowserScreenTest, DetailsPaneShowsEveryRowOfAnEncryptedArchiveAtTheDefaultSize) {
  ArchiveView view = view_of({"docs/a.txt", "top.txt"});
  // Set on the finished view, whose listing the pane reads when it draws.
  view.listing.encrypted = true;
  // Drawn directly because draw starts its screen at 0, 0, while this one is a point in on each
  // side, 1,118 by 718.
  toolkit::RecordingPainter painter;
  ctx.begin_frame(toolkit::PointerInput{});
  (void)show_archive_browser(ctx, painter, host, view, input, {{1, 1}, {1119, 719}}, actions);
  for (const char* text : {"CONTAINS", "SIZE", "MODIFIED", "ARCHIVE SIZE", "METHOD", "ENCRYPTION",
                           "Argon2id + XChaCha20-Poly1305"})
    EXPECT_TRUE(has_text(painter.calls(), text)) << text;
}

// The status strip's hint never overlaps the status text, whatever the
// script: a Hindi status text is never cut, so the hint gives way by whole
// words or is left out; and the search field's hint stays clear of its
// magnifier.
TEST_F(BrowserScreenTest, StatusAndSearchHintsNeverOverlapWhatStandsBesideThem) {
  ArchiveView view = view_of({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt", "g.txt", "h.txt"});
  // The rows must exist before the first frame, as one of them is selected next.
  refresh_search_results(view);
  view.selection = {view.rows[0]};
  for (LanguageIndex language : {LanguageIndex{0}, LanguageIndex{2}, LanguageIndex{4}, LanguageIndex{1}}) {
    CURRENT_LANGUAGE = language;
    for (float width : {760.0f, 900.0f, 1000.0f, 1120.0f, 1400.0f}) {
      SCOPED_TRACE(testing::Message() << "language " << int(language) << ", width " << width);
      const auto calls = draw(view, width);
      // Texts and pictures from x 180 on whose middle lies between 660 and 690 of the 700-point
      // height. Pictures count too, since some scripts are drawn that way.
      std::vector<Rect> strip;
      for (const PaintCall& c : calls)
        if ((c.kind == PaintKind::Text || c.kind == PaintKind::Image) && c.rect.min.x >= 180 &&
            c.rect.centre().y > 700 - 40 && c.rect.centre().y < 700 - 10)
          strip.push_back(c.rect);
      ASSERT_FALSE(strip.empty());
      for (std::size_t i = 0; i < strip.size(); ++i)
        for (std::size_t j = i + 1; j < strip.size(); ++j)
          EXPECT_TRUE(toolkit::intersect(strip[i], strip[j]).is_empty())
              << "status texts overlap at x " << strip[i].min.x << " and " << strip[j].min.x;
      // The field's own painting: its hint, translated in every script,
      // whole or cut with "…", and clear of the magnifier.
      const std::string_view hint = lookup_translation("Search in the whole archive (Ctrl+F)");
      std::size_t hints = 0;
      // The search field paints through the context's edit painter, not the one draw returns. The
      // single hint expected below also means that it holds the calls of the latest frame only.
      for (const PaintCall& c : ctx.edit_painter().calls()) {
        if (c.kind != PaintKind::Text && c.kind != PaintKind::Image) continue;
        ++hints;
        // The hint must end 41.5 points before the right edge, at 718.5 for a width of 760.
        EXPECT_LE(c.rect.max.x, width - 34 - 7.5f) << "the search hint runs under the magnifier: " << c.text;
        const std::string_view shown = c.text;
        const bool cut = shown.ends_with("\u2026");
        // A cut hint must still be the start of the whole one. "Search in the…" loses the three
        // bytes of its "…" and leaves "Search in the", which the full hint begins with.
        EXPECT_TRUE(cut ? hint.starts_with(shown.substr(0, shown.size() - std::string_view("\u2026").size()))
                        : shown == hint)
            << c.text;
      }
      EXPECT_EQ(hints, 1u);
    }
  }
}

}  // namespace
}  // namespace quobra
