// The browser's rules without painting: panes and columns by width, crumbs
// and buttons that fit, what a job disables, the pointer's clicks on rows,
// boxes, the tree and crumbs, the gauge and texts, the details pane's rows
// and buttons, the key table and where the context menu opens.

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "oxtel/browser/browser_keys.h"
#include "oxtel/browser/browser_layout.h"
#include "oxtel/browser/details_pane.h"
#include "oxtel/browser/file_list.h"
#include "oxtel/model/entry_order.h"
#include "settings/test_environment.h"

namespace quobra {

// Found by the test library through the type's namespace.
void PrintTo(const DetailRow& row, std::ostream* out);
// A failed comparison of detail rows prints through this as "SIZE: 1.2 MB"; without it the test
// library would show the struct's raw bytes. It stays outside the unnamed namespace below so that
// the lookup by the row's own namespace reaches it.
void PrintTo(const DetailRow& row, std::ostream* out) { *out << row.caption << ": " << row.value; }

namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Stands in for the window and the desktop: the calls do nothing or report that nothing was found
// or chosen, while sounds and opened paths are recorded in order. The fixture owns one host per
// test, so the lists start empty each time.
class QuietHost final : public BrowserHost {
 public:
  void play_sound(BrowserSound sound) override { sounds.push_back(sound); }
  void copy_text(std::string_view) override {}
  void close_window() override {}
  void update_ui_scale(bool) override {}
  // The answer wraps an empty optional, so it carries no chosen path.
  ChooserAnswer choose_file(std::string_view, std::string_view, std::string_view) override {
    return std::optional<std::string>{};
  }
  void open_file_in_window(const std::string&) override {}
  std::optional<std::string> find_archiver_program() override { return std::nullopt; }
  // For a std::expected with a void value, empty braces mean success, so a start looks as if it
  // had worked although no process runs.
  std::expected<void, std::string> start_program(const ProgramStart&) override { return {}; }
  void open_with_desktop(std::string_view path) override { desktop.emplace_back(path); }
  std::vector<BrowserSound> sounds;
  std::vector<std::string> desktop;
};

// The tests fill this by position and leave off the tail, so the field order matters: {"a.bin",
// false, 1000} is a name, the folder flag and a size. Inserting a field anywhere but at the end
// shifts the values in those lists.
struct Row {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  std::int64_t time = 0;
  // Octal permission bits: 0644 lets the owner write. The details test passes 0444 and expects
  // "Read-only".
  std::uint32_t mode = 0644;
  std::uint32_t crc = 0;
  std::string method = {};
};

// The test library builds a new fixture for each test, so views, host and environment changes
// start afresh. Members are destroyed in reverse order: env, which names a path inside the
// temporary folder, goes before the folder itself.
class BrowserLogicTest : public ::testing::Test {
 protected:
  // The settings path points into the temporary folder, so a test neither reads nor writes the
  // user's own settings there. The time zone variable is removed because the details test expects
  // 86399 seconds to read 23:59, which holds only without an offset.
  void SetUp() override {
    env.set("QUOBRA_GUI_SETTINGS", folder.path() / "settings.txt");
    env.unset("QUOBRA_GUI_TZ_MINUTES");
  }

  // Builds a view as if the archive /data/big.qob had been opened, which is where the title
  // "big.qob" comes from. The closing refresh fills view.rows, which most tests index at once; a
  // test that then changes the folder or the search by hand has to refresh again.
  ArchiveView view_of(const std::vector<Row>& rows, std::uint64_t archive_size = 100, std::string format = "") {
    Listing listing;
    // The listing's row has another field order than Row: the method comes second and the folder
    // flag last.
    for (const Row& r : rows) listing.rows.push_back({r.name, r.method, r.size, r.time, r.mode, r.crc, r.folder});
    listing.archive_size = archive_size;
    listing.format_name = std::move(format);
    listing.engine = PayloadEngine::ZstdStream;
    // The listing is moved into the view here, so its size, format and engine must be set before
    // this call.
    ArchiveView view = build_archive_view("/data/big.qob", std::nullopt, std::move(listing));
    refresh_search_results(view);
    return view;
  }

  // Ten files f0 … f9 at the top, in name order.
  ArchiveView ten_files() {
    std::vector<Row> rows;
    // Single digits keep the position in view.rows equal to the number in the name: row 4 is f4.
    // The sizes run from 10 to 19. The u suffix matters: an int sum would be a narrowing
    // conversion inside the braces and would not compile.
    for (int i = 0; i < 10; ++i) rows.push_back({"f" + std::to_string(i), false, 10u + i});
    return view_of(rows);
  }

  // The search starts at 1 because node 0 is the root. A missing path is recorded as a failure but
  // does not stop the test, which then goes on with the root's index.
  static NodeIndex node_named(const ArchiveView& view, std::string_view path) {
    for (NodeIndex i = 1; i < view.nodes.size(); ++i)
      if (view.nodes[i].path == path) return i;
    ADD_FAILURE() << "no node " << path;
    return 0;
  }

  // Walks the rows rather than the selection, so the positions come out ascending whatever order
  // the set has, and a selected node that is not among the rows is left out.
  static std::vector<std::size_t> selected_positions(const ArchiveView& view) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < view.rows.size(); ++i)
      if (view.selection.contains(view.rows[i])) out.push_back(i);
    return out;
  }

  TempFolder folder;
  ScopedEnv env;
  QuietHost host;
};

// Checks both sides of each width limit: 1000 and 1001 for the folder pane, 900 and 901 for the
// details, 619 and 620 for TYPE.
TEST_F(BrowserLogicTest, PanesAndColumnsFollowTheWidth) {
  // W is the window less 2 points unless maximised.
  EXPECT_EQ(browser_screen_rect({{0, 0}, {1002, 700}}, false).width(), 1000);
  EXPECT_EQ(browser_screen_rect({{0, 0}, {1002, 700}}, true).width(), 1002);
  struct Case {
    float w;
    bool show_details;
    float folders_width;
    bool details;
  };
  // The 1200 case is wide enough for the details pane and still has none, because the switch is
  // off. Both conditions must hold.
  const Case cases[] = {
      {1000, true, 220, true}, {1001, true, 250, true}, {901, true, 220, true},
      {900, true, 220, false}, {1200, false, 250, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const BrowserPanes panes = browser_panes({{0, 0}, {c.w, 700}}, c.show_details);
    EXPECT_EQ(panes.folders.width(), c.folders_width);
    EXPECT_EQ(panes.folders.min.y, 156);
    EXPECT_EQ(panes.folders.max.y, 650);
    EXPECT_EQ(panes.details.has_value(), c.details);
    EXPECT_EQ(panes.list.min.x, 16 + c.folders_width + 12);
    // With the details shown, 308 is their 280 plus a 16 margin at the right and a 12 gap. At W
    // 1000 the list therefore runs from 16 + 220 + 12 = 248 to 692.
    EXPECT_EQ(panes.list.max.x, c.details ? c.w - 308 : c.w - 16);
    if (c.details) {
      EXPECT_EQ(panes.details->width(), 280);
    }
  }
  // At 619 the size column ends at 619 − 154 − 18 = 447 and the name at 447 − 124 = 323. One point
  // more brings TYPE in at 346 and moves the size column's end back to 328.
  const ListColumns narrow = list_columns(0, 619);
  EXPECT_FALSE(narrow.wide);
  EXPECT_EQ(narrow.size_right, 619 - 154 - 18);
  EXPECT_EQ(narrow.name_right, narrow.size_right - 124);
  const ListColumns wide = list_columns(0, 620);
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(wide.type_left, 620 - 154 - 120);
  EXPECT_EQ(wide.size_right, wide.type_left - 18);
  EXPECT_LT(wide.name_right, narrow.name_right);  // the name column gives TYPE its room
}

TEST_F(BrowserLogicTest, CrumbsKeepTheInnermostAndMeasureOnlyWhatFits) {
  std::vector<float> widths{80, 80, 80, 80, 80};
  // Captures the vector by reference, so the later change to two labels of 500 is measured through
  // this same function.
  auto width = [&](std::size_t i) { return widths[i]; };
  // Each crumb takes 80 + 16 + 18 = 114, five take 570, and a bar of 610 less 40 holds exactly
  // that. One point less leaves 569, so the outermost crumb goes.
  EXPECT_EQ(first_shown_crumb(5, width, 40 + 5 * 114), 0u);
  EXPECT_EQ(first_shown_crumb(5, width, 40 + 5 * 114 - 1), 1u);  // "…", then the innermost four
  EXPECT_EQ(first_shown_crumb(5, width, 10), 4u);                 // the current folder always shows
  // A label of 500 counts as 220, which makes 254 a crumb. Two crumbs need 508, and the bar is
  // given exactly 508 + 40.
  widths = {500, 500};
  EXPECT_EQ(first_shown_crumb(2, width, 40 + 2 * 254), 0u);  // labels count at most 220

  // A chain of 30,000 folders: the bar asks for a few labels only.
  std::string deep;
  for (int i = 0; i < 30000; ++i) deep += "d/";
  ArchiveView view = view_of({{deep + "file.txt"}});
  // Setting the current folder is enough here: the crumbs follow the chain of parents and do not
  // depend on the rows, so no refresh is needed.
  view.current = view.nodes[node_named(view, deep + "file.txt")].parent;
  const std::vector<NodeIndex> crumbs = breadcrumb_nodes(view);
  ASSERT_EQ(crumbs.size(), 30001u);
  EXPECT_EQ(crumbs.front(), 0u);
  EXPECT_EQ(crumbs.back(), view.current);
  std::size_t measured = 0;
  // The comma operator counts the call and then returns a width of 10. A crumb takes 10 + 34 = 44
  // and the bar offers 560, so twelve fit (528) and a thirteenth would need 572. At most 13
  // measurements are allowed: the twelve shown and the one that no longer fits.
  const std::size_t first = first_shown_crumb(
      crumbs.size(), [&](std::size_t) { return ++measured, 10.0f; }, 600);
  EXPECT_EQ(first, crumbs.size() - 12);
  EXPECT_LE(measured, 13u);
}

// Three buttons with two gaps take 100 + 8 + 100 + 8 + 100 = 316. From 16 they end at 332, and
// ending exactly on the limit still counts as fitting. With a limit of 50 even the first, which
// would end at 116, is dropped.
TEST_F(BrowserLogicTest, ButtonsPastTheLimitAreDropped) {
  const float widths[] = {100, 100, 100};
  EXPECT_EQ(action_buttons_fitting(16, widths, 16 + 316), 3u);
  EXPECT_EQ(action_buttons_fitting(16, widths, 16 + 315), 2u);
  EXPECT_EQ(action_buttons_fitting(16, widths, 50), 0u);
}

TEST_F(BrowserLogicTest, ControlsByJobSelectionAndSearch) {
  ArchiveView view = view_of({{"docs/readme.txt"}, {"docs/b.txt"}, {"top.txt"}});
  const NodeIndex docs = node_named(view, "docs"), top = node_named(view, "top.txt");
  view.rows_dirty = true;
  refresh_search_results(view);
  BrowserControls c = browser_controls(view, false);
  EXPECT_EQ(c.selection_label, "Extract\xE2\x80\xA6");
  EXPECT_FALSE(c.extract_selection);
  EXPECT_FALSE(c.up);  // the root, no search
  EXPECT_TRUE(c.extract_all && c.test && c.open_archive && c.close_archive);
  EXPECT_FALSE(c.view || c.open || c.remove);

  // With an empty selection the row under the cursor becomes the target, so a view with only a
  // cursor still offers to extract one entry.
  view.cursor = top;  // nothing selected, the cursor on a file
  c = browser_controls(view, false);
  EXPECT_EQ(c.selection_label, "Extract 1");
  EXPECT_TRUE(c.view && c.open && c.remove && c.extract_selection);

  // The selection takes precedence over the cursor, which is still on top.txt. The label counts
  // selected entries, not the files inside them: docs holds two files and counts as 1.
  view.selection = {docs};
  c = browser_controls(view, false);
  EXPECT_EQ(c.selection_label, "Extract 1");
  EXPECT_FALSE(c.view || c.open);  // a folder is no single file

  // At the root there is no parent to go to, yet Up is enabled, since during a search it ends the
  // search. The next test runs that action.
  view.search_text = "read";
  EXPECT_TRUE(browser_controls(view, false).up);

  // Both stacks get an entry so that the job is what disables Back and Forward; with empty stacks
  // the check would pass for the wrong reason.
  view.back_stack = {docs};
  view.forward_stack = {docs};
  c = browser_controls(view, true);  // a job runs
  EXPECT_FALSE(c.back || c.forward || c.up || c.extract_all || c.extract_selection || c.view || c.open ||
               c.remove || c.test || c.open_archive || c.close_archive || c.crumbs || c.tree || c.switch_program);
  EXPECT_TRUE(c.details && c.destination);
}

// The search runs at the root and finds readme.txt inside docs, so results reach below the current
// folder. Going up must then clear the text and stay at node 0.
TEST_F(BrowserLogicTest, UpDuringASearchAtTheRootEndsTheSearch) {
  ArchiveView view = view_of({{"docs/readme.txt"}, {"top.txt"}});
  view.search_text = "read";
  // A search text written directly into the view does not mark the rows as out of date, so the
  // test does it before the refresh.
  view.rows_dirty = true;
  refresh_search_results(view);
  ASSERT_EQ(view.rows.size(), 1u);
  ExtractorApp state;
  state.view = std::move(view);
  std::vector<BrowserAction> actions{GoUpAction{}};
  execute_actions(state, host, actions);
  EXPECT_TRUE(state.view->search_text.empty());
  EXPECT_EQ(state.view->current, 0u);
  // The flag is not set by hand this time: the action itself must have marked the rows as out of
  // date, or the list would still show the one search result.
  refresh_search_results(*state.view);
  EXPECT_EQ(state.view->rows.size(), 2u);  // the root's content again
}

// Each case replays its clicks and then compares selection, anchor and cursor. A plain or Ctrl
// click moves the anchor to its row, while a Shift click leaves it, so a second Shift click
// measures its range from the same row again.
TEST_F(BrowserLogicTest, ClickTable) {
  struct Step {
    std::size_t row;
    bool ctrl = false, shift = false;
  };
  struct Case {
    const char* what;
    std::vector<Step> clicks;
    std::vector<std::size_t> selected;
    std::optional<std::size_t> anchor;
    std::size_t cursor;
  };
  // Numbers are row positions. In the 3, 7, 1 case the anchor stays at 3, so the last click
  // replaces 3 to 7 with 1 to 3. Ctrl on a selected row takes it out but still moves anchor and
  // cursor to it. Ctrl+Shift adds anchor 3 to row 5 and keeps row 1.
  const Case cases[] = {
      {"plain", {{4}}, {4}, 4, 4},
      {"plain replaces", {{4}, {6}}, {6}, 6, 6},
      {"Shift without an anchor selects the row", {{5, false, true}}, {5}, std::nullopt, 5},
      {"Shift from the anchor", {{3}, {7, false, true}}, {3, 4, 5, 6, 7}, 3, 7},
      {"3, 7, then Shift on 1 gives 1 to 3", {{3}, {7, false, true}, {1, false, true}}, {1, 2, 3}, 3, 1},
      {"Ctrl adds", {{2}, {5, true}}, {2, 5}, 5, 5},
      {"Ctrl on a selected row removes it", {{2}, {5, true}, {2, true}}, {5}, 2, 2},
      {"Ctrl+Shift adds the range", {{1}, {3, true}, {5, true, true}}, {1, 3, 4, 5}, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveView view = ten_files();
    std::vector<BrowserAction> actions;
    for (const Step& s : c.clicks) {
      RowClick click;
      click.primary = true;
      click.ctrl = s.ctrl;
      click.shift = s.shift;
      EXPECT_TRUE(click_list_row(view, view.rows[s.row], click, actions));
    }
    // Single clicks change the view directly; the action list is left for double clicks and the
    // context menu.
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(selected_positions(view), c.selected);
    EXPECT_EQ(view.anchor, c.anchor ? std::optional<NodeIndex>(view.rows[*c.anchor]) : std::nullopt);
    EXPECT_EQ(view.cursor, view.rows[c.cursor]);
  }

  // An anchor that a new search took away counts as the first row.
  ArchiveView view = ten_files();
  RowClick plain;
  plain.primary = true;
  std::vector<BrowserAction> actions;
  click_list_row(view, view.rows[1], plain, actions);
  // All ten names contain "f", so the search by itself hides nothing. The anchor's row, f1, is
  // then erased by hand, and no refresh may follow, since rebuilding the rows would bring it back.
  view.search_text = "f";
  view.rows_dirty = true;
  refresh_search_results(view);
  view.rows.erase(view.rows.begin() + 1);  // the anchor is no longer shown
  RowClick shift = plain;
  shift.shift = true;
  // Row 3 is now f4, because the rows after the gap moved up. With the lost anchor counted as
  // position 0, the range is 0 to 3: f0, f2, f3 and f4.
  click_list_row(view, view.rows[3], shift, actions);
  EXPECT_EQ(selected_positions(view), (std::vector<std::size_t>{0, 1, 2, 3}));
}

TEST_F(BrowserLogicTest, SecondaryAndDoubleClicks) {
  ArchiveView view = ten_files();
  std::vector<BrowserAction> actions;
  RowClick right;
  right.secondary = true;
  right.pointer = toolkit::Vec2{300, 200};
  click_list_row(view, view.rows[4], right, actions);  // an unselected row: selected alone
  EXPECT_EQ(selected_positions(view), (std::vector<std::size_t>{4}));
  ASSERT_EQ(actions.size(), 1u);
  const auto& menu = std::get<ContextMenuAction>(actions[0]);
  EXPECT_EQ(menu.node, view.rows[4]);
  EXPECT_EQ(menu.x, 300);

  // A right click inside a selection must keep it, so that the menu's commands apply to all three
  // rows. The menu still names the row that was clicked.
  view.selection = {view.rows[1], view.rows[2], view.rows[3]};
  actions.clear();
  click_list_row(view, view.rows[2], right, actions);  // inside a selection: kept
  EXPECT_EQ(selected_positions(view), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(std::get<ContextMenuAction>(actions.at(0)).node, view.rows[2]);
  right.pointer.reset();
  actions.clear();
  click_list_row(view, view.rows[2], right, actions);
  EXPECT_TRUE(actions.empty());  // no pointer position, no menu

  // A double click whose first click landed on another row does nothing.
  RowClick first;
  first.primary = true;
  // The second click of a pair arrives here with primary unset. It opens a row only if the primary
  // click before it landed on that same row; here the first hit row 5 and the second row 6, as
  // when the list moves between them.
  click_list_row(view, view.rows[5], first, actions);
  RowClick second;
  second.double_click = true;
  click_list_row(view, view.rows[6], second, actions);
  EXPECT_TRUE(actions.empty());
  click_list_row(view, view.rows[6], first, actions);
  click_list_row(view, view.rows[6], second, actions);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<ActivateAction>(actions[0]).node, view.rows[6]);
}

// Size starts with the largest and Name with A, and a second click on the same header reverses the
// order. Folders stay in front either way: dir holds 5 bytes, which by size alone would put it
// third, then second.
TEST_F(BrowserLogicTest, SizeHeaderLargestFirstThenSmallest) {
  ArchiveView view = view_of({{"small", false, 1}, {"big", false, 300}, {"mid", false, 20}, {"dir/x", false, 5}});
  // Refreshes before reading the names without setting the flag, so change_sort has to mark the
  // rows as out of date itself.
  auto names = [&] {
    refresh_search_results(view);
    std::vector<std::string> out;
    for (NodeIndex n : view.rows) out.push_back(view.nodes[n].name);
    return out;
  };
  change_sort(view, SortColumn::Size);
  EXPECT_EQ(names(), (std::vector<std::string>{"dir", "big", "mid", "small"}));
  change_sort(view, SortColumn::Size);
  EXPECT_EQ(names(), (std::vector<std::string>{"dir", "small", "mid", "big"}));
  change_sort(view, SortColumn::Name);
  EXPECT_EQ(names(), (std::vector<std::string>{"dir", "big", "mid", "small"}));
}

// The box works in two ways: unticked, it pushes an action and leaves the selection alone, which
// is why the test fills the selection itself; ticked, it clears the selection on the spot and
// pushes nothing.
TEST_F(BrowserLogicTest, SelectAllBoxAndRowChecks) {
  ArchiveView view = ten_files();
  std::vector<BrowserAction> actions;
  EXPECT_FALSE(select_all_ticked(view));
  click_select_all(view, actions);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SelectAllAction>(actions[0]));
  view.selection = NodeSet(view.rows.begin(), view.rows.end());
  EXPECT_TRUE(select_all_ticked(view));
  actions.clear();
  click_select_all(view, actions);
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(view.selection.empty());

  // Row 2 is ticked, then unticked, so row 4 alone remains. Cursor and anchor go to the last box
  // clicked even though that click took its row out of the selection.
  click_row_check(view, view.rows[2]);
  click_row_check(view, view.rows[4]);
  click_row_check(view, view.rows[2]);
  EXPECT_EQ(selected_positions(view), (std::vector<std::size_t>{4}));
  EXPECT_EQ(view.cursor, view.rows[2]);
  EXPECT_EQ(view.anchor, view.rows[2]);

  // With no rows, "all rows are selected" would hold trivially; the box must nevertheless be
  // unticked.
  ArchiveView empty = view_of({});
  EXPECT_FALSE(select_all_ticked(empty));
  // One point a byte.
  auto bytes = [](std::string_view t) { return static_cast<float>(t.size()); };
  EXPECT_EQ(empty_list_text(empty, 100, bytes), "This folder is empty.");
  // The message quotes the search text without the surrounding blanks and tab.
  empty.search_text = "  note \t";
  EXPECT_EQ(empty_list_text(empty, 100, bytes), "Nothing matches \xE2\x80\x9Cnote\xE2\x80\x9D.");
  // A search wider than the list keeps the sentence's both ends.
  empty.search_text = std::string(200, 'q');
  const std::string shown = empty_list_text(empty, 100, bytes);
  EXPECT_LE(shown.size(), 100u);
  EXPECT_TRUE(shown.starts_with("Nothing matches \xE2\x80\x9Cqq")) << shown;
  EXPECT_TRUE(shown.ends_with("q\xE2\x80\xA6\xE2\x80\x9D.")) << shown;
}

TEST_F(BrowserLogicTest, GaugeAndSummary) {
  struct Case {
    std::uint64_t unpacked, packed;
    const char* percent;
    const char* saved;
    float ring;
    bool summary_percent;
  };
  // The percentage is the packed size over the unpacked one: 370 of 1000 is 37%. 5000 of 100 would
  // be 5000% and is capped at 999%, with the ring full at 1. With nothing unpacked the gauge shows
  // 100% instead of dividing by zero, and the header leaves its percentage out.
  const Case cases[] = {
      {1000, 370, "37%", "630 B", 0.37f, true},
      {100, 5000, "999%", "0 B", 1, true},   // incompressible: capped, nothing saved
      {100, 150, "150%", "0 B", 1, true},
      {0, 40, "100%", "0 B", 1, false},      // nothing unpacked: no percentage in the header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    std::vector<Row> rows;
    rows.push_back(c.unpacked ? Row{"a.bin", false, c.unpacked} : Row{"empty.txt"});
    ArchiveView view = view_of(rows, c.packed);
    const SpaceSavedGauge g = space_saved_gauge(view);
    EXPECT_EQ(g.percent, c.percent);
    EXPECT_EQ(g.saved, c.saved);
    EXPECT_FLOAT_EQ(g.ring_fraction, c.ring);
    // The header writes a space before the sign and the gauge does not, so " %)" matches the
    // header's form.
    EXPECT_EQ(archive_summary(view).find(" %)") != std::string::npos, c.summary_percent) << archive_summary(view);
  }
  ArchiveView view = view_of({{"a.bin", false, 1000}}, 370);
  // Sizes use steps of 1000, so 1000 bytes read "1 KB". One file takes the singular, zero folders
  // the plural.
  EXPECT_EQ(archive_summary(view), "1 file  \xC2\xB7  0 folders  \xC2\xB7  1 KB \xE2\x86\x92 370 B (37 %)  \xC2\xB7  Zstandard");
  view.listing.encrypted = true;
  EXPECT_EQ(space_saved_gauge(view).method, "Zstandard  \xC2\xB7  XChaCha20");
  EXPECT_EQ(status_text(view), "1 item");
  view.selection = {view.rows[0]};
  EXPECT_EQ(status_text(view), "1 item  \xC2\xB7  1 selected  \xC2\xB7  1 KB");

  // In Arabic the values beside the words are isolated, so that they keep
  // their own order when the pieces follow each other from the right.
  testing_support::LanguageGuard guard;
  CURRENT_LANGUAGE = 4;
  // The UTF-8 bytes of U+2068 and U+2069, which open and close a directional isolate. The sizes,
  // the arrow and the percentage share one isolate, so they cannot be reordered against each other
  // in right-to-left text.
  const std::string fsi = "\xE2\x81\xA8", pdi = "\xE2\x81\xA9";
  const std::string summary = archive_summary(view);
  EXPECT_NE(summary.find(fsi + "1 KB \xE2\x86\x92 370 B (37 %)" + pdi), std::string::npos) << summary;
  EXPECT_NE(summary.find(fsi + "Zstandard" + pdi), std::string::npos) << summary;
  EXPECT_NE(status_text(view).find(fsi + "1 KB" + pdi), std::string::npos) << status_text(view);
}

TEST_F(BrowserLogicTest, TreeRowsExpandersAndClicks) {
  ArchiveView view = view_of({{"a/b/c.txt"}, {"a/d.txt"}, {"e/f.txt"}, {"top.txt"}});
  const NodeIndex a = node_named(view, "a"), b = node_named(view, "a/b"), e = node_named(view, "e");
  EXPECT_FALSE(has_expander(view, 0));  // the root never has one
  EXPECT_TRUE(has_expander(view, a));
  EXPECT_FALSE(has_expander(view, b));  // only files inside
  EXPECT_FALSE(has_expander(view, e));
  auto tree = [&] {
    std::vector<NodeIndex> out;
    for (const TreeRow& r : visible_tree_rows(view)) out.push_back(r.node);
    return out;
  };
  EXPECT_EQ(tree(), (std::vector<NodeIndex>{0, a, e}));  // two top folders: only the root open

  std::vector<BrowserAction> actions;
  // The three flags are the click, the double click and a running job. A single click does two
  // things: it unfolds the folder in the view at once, and it pushes the action that opens it.
  click_tree_row(view, a, true, false, false, host, actions);  // a single click unfolds
  EXPECT_EQ(tree(), (std::vector<NodeIndex>{0, a, b, e}));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<OpenFolderAction>(actions[0]).node, a);
  EXPECT_EQ(host.sounds, (std::vector<BrowserSound>{BrowserSound::Click}));

  // Folds the folder by hand so that the double click starts from the same state as the single
  // click above. That one unfolded it; this one leaves it folded and still pushes the open action.
  view.expanded.erase(a);
  actions.clear();
  click_tree_row(view, a, true, true, false, host, actions);  // a double click: shown, but folded
  EXPECT_EQ(tree(), (std::vector<NodeIndex>{0, a, e}));
  EXPECT_EQ(actions.size(), 1u);

  // A double click folds other folders, but the root must stay in the expanded set, or the tree
  // would shrink to a single row.
  click_tree_row(view, 0, true, true, false, host, actions);  // the root cannot be folded
  EXPECT_TRUE(view.expanded.contains(0));

  actions.clear();
  click_tree_row(view, e, true, false, true, host, actions);  // busy: the click does nothing
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(view.expanded.contains(e));

  // The expander toggles and does nothing else: it gets neither the host nor the action list, so
  // it cannot play a sound or open the folder.
  click_tree_expander(view, a);
  EXPECT_TRUE(view.expanded.contains(a));
  click_tree_expander(view, a);
  EXPECT_FALSE(view.expanded.contains(a));

  // The current folder's tree row and crumb end a search.
  view.search_text = "txt";
  // The root is already the current folder, so there is nowhere to go; the click still has to
  // clear the search text so that the folder's content returns.
  click_tree_row(view, 0, true, false, false, host, actions);
  EXPECT_TRUE(view.search_text.empty());
  view.search_text = "txt";
  actions.clear();
  click_crumb(view, 0, false, host, actions);
  EXPECT_TRUE(view.search_text.empty());
  EXPECT_EQ(actions.size(), 1u);
  view.search_text = "txt";
  click_crumb(view, 0, true, host, actions);  // busy
  EXPECT_EQ(view.search_text, "txt");
}

// The offset changes only as far as needed. Row 0 lies above the view and pulls it to 0, row 5 is
// already visible and changes nothing, and row 20 is brought to the bottom edge.
TEST_F(BrowserLogicTest, ScrollingRevealsTheCursorAndLaysOutOnlyVisibleRows) {
  EXPECT_EQ(scroll_revealing(0, 100, 300), 0);
  EXPECT_EQ(scroll_revealing(5, 100, 300), 100);   // 160 to 192 is in view
  EXPECT_EQ(scroll_revealing(20, 100, 300), 372);  // 640 + 32 − 300
  // 3200 / 32 makes row 100 the first. The area holds ten rows, and two more are laid out to cover
  // rows cut off at the edges.
  const VisibleRange r = visible_range(3200, 32, 320, 100000);
  EXPECT_EQ(r.first, 100u);
  EXPECT_EQ(r.count, 12u);
  EXPECT_EQ(visible_range(0, 32, 320, 3).count, 3u);
  // An offset far past the end, as may remain when the list gets shorter, must give a count of 0;
  // the unsigned subtraction rows − first must not wrap round.
  EXPECT_EQ(visible_range(1e9f, 32, 320, 3).count, 0u);
}

// Six items make a panel of 230 × (32 · 6 + 12) = 204. The far limits are 992 and 692. From 762
// the panel ends exactly at 992 and stays; from 763 it would end at 993, so it flips and its right
// edge lies at the click. Each axis is decided separately.
TEST_F(BrowserLogicTest, ContextMenuOpensUpAndLeftNearTheFarCorner) {
  const toolkit::Rect screen{{0, 0}, {1000, 700}};
  EXPECT_EQ(context_menu_rect({100, 100}, 6, screen), (toolkit::Rect{{100, 100}, {330, 304}}));
  EXPECT_EQ(context_menu_rect({950, 650}, 6, screen), (toolkit::Rect{{720, 446}, {950, 650}}));
  EXPECT_EQ(context_menu_rect({762, 100}, 6, screen), (toolkit::Rect{{762, 100}, {992, 304}}));  // just fits
  EXPECT_EQ(context_menu_rect({763, 100}, 6, screen).max.x, 763);
}

// The archive file is never created: only its folder needs to exist. A remembered folder that has
// disappeared is passed over, and when the archive's folder is missing too the answer is empty
// rather than a path that cannot be opened.
TEST_F(BrowserLogicTest, DestinationIsTheRememberedFolderElseTheArchivesFolder) {
  const std::string archive = (folder.path() / "big.qob").string();
  const std::string kept = (folder.path() / "out").string();
  std::filesystem::create_directory(kept);
  EXPECT_EQ(destination_to_open(archive, kept), kept);
  EXPECT_EQ(destination_to_open(archive, kept + "-gone"), folder.path().string());
  EXPECT_EQ(destination_to_open(archive, std::nullopt), folder.path().string());
  EXPECT_EQ(destination_to_open("/no/such/place/a.qob", std::nullopt), std::nullopt);
}

TEST_F(BrowserLogicTest, DetailsDescribeArchiveFolderFileAndSeveral) {
  // The other two entries have time 0, so the archive's and the folder's MODIFIED line can only
  // come from the newest entry inside, notes.txt. The sizes add up to 1234582 bytes, shown as 1.2
  // MB.
  ArchiveView view = view_of({{"docs/notes.txt", false, 1234567, 86399, 0444, 0x00ABCDEF, "Shuffle"},
                              {"docs/more/x.bin", false, 10, 0, 0644, 1},
                              {"top.txt", false, 5, 0, 0644, 2}},
                             600);
  const NodeIndex docs = node_named(view, "docs"), notes = node_named(view, "docs/notes.txt");

  DetailsContent d = details_content(view, false);  // nothing selected at the root: the archive
  EXPECT_EQ(d.subject, DetailsSubject::Archive);
  EXPECT_EQ(d.title, "big.qob");
  EXPECT_EQ(d.kind_line, "Quobra archive");
  EXPECT_TRUE(d.buttons.empty());
  EXPECT_EQ(d.rows, (std::vector<DetailRow>{{"CONTAINS", "3 files, 2 folders"},
                                            {"SIZE", "1.2 MB"},
                                            {"MODIFIED", "1970-01-01 23:59"},
                                            {"ARCHIVE SIZE", "600 B"},
                                            {"METHOD", "Zstandard"},
                                            {"ENCRYPTION", "None"}}));
  view.listing.encrypted = true;
  EXPECT_EQ(details_content(view, false).rows.back().value, "Argon2id + XChaCha20-Poly1305");

  // The subject depends on the selection first, then on the current folder: with nothing selected,
  // the root stands for the archive and another folder for itself.
  view.current = docs;  // nothing selected inside a folder: that folder
  view.rows_dirty = true;
  refresh_search_results(view);
  d = details_content(view, false);
  EXPECT_EQ(d.subject, DetailsSubject::Folder);
  std::vector<std::string> ids;
  for (const DetailButton& b : d.buttons) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"d-enter", "d-extract", "d-delete"}));
  EXPECT_EQ(d.buttons[0].label, "Open folder");
  EXPECT_EQ(d.rows.back(), (DetailRow{"FOLDER()", "(top level)"}));
  // A name extraction refuses lies at the top, whatever its name holds.
  const ArchiveView refused = view_of({{"a/../../up2.txt", false, 1, 0, 0644, 1}}, 10);
  // The one entry hangs directly under the root although its path contains slashes, so its
  // location cannot be taken from the text before the last slash.
  EXPECT_EQ(entry_location(refused.nodes[refused.nodes[0].children.at(0)]), "(top level)");

  view.selection = {notes};
  d = details_content(view, false);
  EXPECT_EQ(d.subject, DetailsSubject::File);
  EXPECT_EQ(d.kind_line, "TXT file");
  // A single file shows the exact byte count beside the rounded one. The checksum is padded to
  // eight hex digits, and STORED WITH joins the row's own method with the archive's engine.
  EXPECT_EQ(d.rows, (std::vector<DetailRow>{{"SIZE", "1.2 MB  (1234567 B)"},
                                            {"MODIFIED", "1970-01-01 23:59"},
                                            {"FOLDER()", "docs"},
                                            {"CRC32", "00ABCDEF"},
                                            {"STORED WITH", "Shuffle + Zstandard"},
                                            {"ATTRIBUTES", "Read-only"}}));
  ids.clear();
  for (const DetailButton& b : d.buttons) ids.push_back(b.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"d-view", "d-open", "d-extract", "d-delete"}));
  // During a job the buttons stay listed but disabled.
  for (const DetailButton& b : details_content(view, true).buttons) EXPECT_FALSE(b.enabled) << b.id;

  view.current = 0;
  view.rows_dirty = true;
  refresh_search_results(view);
  // Two entries are selected but three files counted: two inside docs and top.txt. The title and
  // the button count entries, the FILES row counts files.
  view.selection = {docs, node_named(view, "top.txt")};
  d = details_content(view, false);
  EXPECT_EQ(d.subject, DetailsSubject::Several);
  EXPECT_EQ(d.title, "2 items selected");
  EXPECT_EQ(d.rows, (std::vector<DetailRow>{{"FILES", "3"}, {"SIZE", "1.2 MB"}}));
  EXPECT_EQ(d.buttons.at(0).label, "Extract 2");
  EXPECT_TRUE(d.buttons.at(1).enabled);

  view.listing.format_name = "ZIP";  // no deleting in foreign archives, here
  EXPECT_FALSE(details_content(view, false).buttons.at(1).enabled);
  view.current = docs;
  view.rows_dirty = true;
  refresh_search_results(view);
  view.selection = {notes};
  EXPECT_FALSE(details_content(view, false).buttons.back().enabled);
  EXPECT_TRUE(browser_controls(view, false).remove);  // while the action bar's "a-del" stays

  // Each row takes 41 points, so rows begin at 100, 141, 182 and 223. One is drawn when its top is
  // not past the limit: 182 equals the limit and counts, 223 does not. With a limit of 99 even the
  // first is left out.
  EXPECT_EQ(detail_rows_drawn(100, {15, 15, 15, 15}, 100 + 2 * 41), 3u);
  EXPECT_EQ(detail_rows_drawn(100, {15, 15}, 99), 0u);
}

// The flags after the key list are command, shift and alt, in that order, and apply to all keys of
// the frame.
KeyFrame keys(std::vector<toolkit::Key> pressed, bool command = false, bool shift = false, bool alt = false) {
  return {std::move(pressed), command, shift, alt};
}

TEST_F(BrowserLogicTest, KeyTable) {
  using K = toolkit::Key;
  // The folder d comes first, so row 0 is d and row n is f(n − 1).
  ArchiveView view = view_of({{"d/inner.txt"}, {"f0"}, {"f1"}, {"f2"}, {"f3"}, {"f4"}, {"f5"}});
  std::vector<BrowserAction> actions;
  KeyRequests requests;

  view.cursor = view.rows[3];
  view.anchor = view.rows[3];
  view.selection = {view.rows[3]};
  // Two frames of Shift+Down extend the range from the anchor at row 3 to row 5. The anchor stays
  // put, and the view is asked to scroll to the cursor.
  handle_browser_keys(view, keys({K::Down}, false, true), false, actions, requests);
  handle_browser_keys(view, keys({K::Down}, false, true), false, actions, requests);
  EXPECT_EQ(selected_positions(view), (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_EQ(view.anchor, view.rows[3]);
  EXPECT_TRUE(view.reveal_cursor);
  EXPECT_TRUE(actions.empty());

  clear_selection(view);
  view.cursor.reset();
  handle_browser_keys(view, keys({K::Home}), false, actions, requests);
  EXPECT_EQ(selected_positions(view), (std::vector<std::size_t>{0}));
  handle_browser_keys(view, keys({K::Enter}), false, actions, requests);  // the folder row
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<ActivateAction>(actions[0]).node, view.rows[0]);
  // Presses that share a frame each act, in order, and Enter takes the row
  // they reached; moves after Enter wait for the rows it opens.
  actions.clear();
  // Home left the cursor on row 0, so two Downs reach row 2 and Enter takes it. The last Down is
  // dropped: had it acted, the selection would be row 3.
  handle_browser_keys(view, keys({K::Down, K::Down, K::Enter, K::Down}), false, actions, requests);
  EXPECT_EQ(selected_positions(view), (std::vector<std::size_t>{2}));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<ActivateAction>(actions[0]).node, view.rows[2]);
  // Two Escapes in one frame: the search, then the selection.
  view.search_text = "f";
  handle_browser_keys(view, keys({K::Escape, K::Escape}), false, actions, requests);
  EXPECT_TRUE(view.search_text.empty());
  EXPECT_TRUE(view.selection.empty());
  actions.clear();

  struct Case {
    const char* what;
    KeyFrame frame;
    // The number is the position of the action in the BrowserAction variant, so adding or moving
    // an alternative there changes the numbers in this table.
    std::size_t tag;  // the action's variant index
  };
  const Case cases[] = {
      {"Backspace goes up", keys({K::Backspace}), 9},
      {"Alt+Up goes up", keys({K::Up}, false, false, true), 9},
      {"Alt+Left goes back", keys({K::Left}, false, false, true), 10},
      {"Alt+Right goes forward", keys({K::Right}, false, false, true), 11},
      {"Ctrl+A selects all", keys({K::A}, true), 14},
      {"Delete asks to delete", keys({K::Delete}), 5},
      {"Ctrl+E extracts", keys({K::E}, true), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    actions.clear();
    handle_browser_keys(view, c.frame, false, actions, requests);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].index(), c.tag);
  }
  actions.clear();
  // Both keys mean "up" while Alt is held; one frame must not climb two folders.
  handle_browser_keys(view, keys({K::Backspace, K::Up}, false, false, true), false, actions, requests);
  EXPECT_EQ(actions.size(), 1u);  // one GoUp for both
  actions.clear();
  handle_browser_keys(view, keys({K::Left}), false, actions, requests);  // plain arrows do nothing
  handle_browser_keys(view, keys({K::E}), false, actions, requests);
  EXPECT_TRUE(actions.empty());

  // Ctrl+E with nothing selected: the whole archive; Delete then pushes an empty list.
  clear_selection(view);
  // The cursor has to go as well as the selection, since its row would otherwise count as the
  // target. Extract then leaves its list unset, meaning the whole archive, while Delete carries an
  // empty list, so it never stands for everything.
  view.cursor.reset();
  handle_browser_keys(view, keys({K::E}, true), false, actions, requests);
  handle_browser_keys(view, keys({K::Delete}), false, actions, requests);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_FALSE(std::get<ExtractDialogAction>(actions[0]).nodes.has_value());
  EXPECT_TRUE(std::get<DeleteConfirmAction>(actions[1]).nodes.empty());

  // F3 with a folder first does nothing, even with files after it.
  actions.clear();
  view.selection = {view.rows[0], view.rows[2]};
  handle_browser_keys(view, keys({K::F3}), false, actions, requests);
  EXPECT_TRUE(actions.empty());
  view.selection = {view.rows[2]};
  handle_browser_keys(view, keys({K::F3}), false, actions, requests);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<ViewAction>(actions[0]).node, view.rows[2]);

  // Escape: the search first, keeping the selection; then the selection.
  view.search_text = "f";
  handle_browser_keys(view, keys({K::Escape}), false, actions, requests);
  EXPECT_TRUE(view.search_text.empty());
  EXPECT_FALSE(view.selection.empty());
  handle_browser_keys(view, keys({K::Escape}), false, actions, requests);
  EXPECT_TRUE(view.selection.empty());

  // With the search field focused only Ctrl+F, Escape and Down act.
  actions.clear();
  view.search_text = "f";
  view.rows_dirty = true;
  refresh_search_results(view);
  view.cursor.reset();
  // Cleared so that the checks below see requests made by these presses and not ones left from
  // earlier.
  requests = {};
  // Command applies to all three keys, so this covers Ctrl+A too: in the search field these keys
  // edit the text and must not delete entries, change folder or select rows.
  handle_browser_keys(view, keys({K::Delete, K::Backspace, K::A}, true), true, actions, requests);
  EXPECT_TRUE(actions.empty());
  handle_browser_keys(view, keys({K::F}, true), true, actions, requests);
  EXPECT_TRUE(requests.focus_search);
  handle_browser_keys(view, keys({K::Down}), true, actions, requests);
  EXPECT_TRUE(requests.focus_file_list);
  EXPECT_EQ(view.cursor, view.rows.front());  // Down to the first result
  handle_browser_keys(view, keys({K::Escape}), true, actions, requests);
  EXPECT_TRUE(view.search_text.empty());
  EXPECT_TRUE(view.rows_dirty);

  // Down and F3 in one frame from the search field: Down leaves it for the
  // list, and F3 views the first result.
  view.search_text = "f";
  view.rows_dirty = true;
  refresh_search_results(view);
  clear_selection(view);
  view.cursor.reset();
  actions.clear();
  // The focus flag is true for the whole call, so the handler itself has to treat the keys after
  // Down as the list's keys; otherwise F3 would be ignored.
  handle_browser_keys(view, keys({K::Down, K::F3}), true, actions, requests);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<ViewAction>(actions[0]).node, view.rows.front());
}

TEST_F(BrowserLogicTest, WhichKeyboardStepRuns) {
  KeyboardConditions c;
  c.archive_open = true;
  EXPECT_EQ(keyboard_step(c), KeyboardStep::Browser);
  // A running job outranks everything else, even with viewer and dialog both open.
  c.job_running = true;  // no key acts during a job, the viewer's neither
  c.viewer_open = true;
  c.dialog_open = true;
  EXPECT_EQ(keyboard_step(c), KeyboardStep::None);
  // The dialog flag is still set here, so this also shows that an open viewer comes before a
  // dialog.
  c.job_running = false;
  EXPECT_EQ(keyboard_step(c), KeyboardStep::Viewer);
  c = {};
  c.archive_open = true;
  for (bool KeyboardConditions::*flag : {&KeyboardConditions::dialog_open, &KeyboardConditions::context_menu_open,
                                         &KeyboardConditions::language_menu_open,
                                         &KeyboardConditions::skin_menu_open}) {
    // A copy for each flag keeps the others false, which shows that any one of the four is enough
    // to stop the browser's keys.
    KeyboardConditions blocked = c;
    blocked.*flag = true;
    EXPECT_EQ(keyboard_step(blocked), KeyboardStep::None);
  }
  c.archive_open = false;
  EXPECT_EQ(keyboard_step(c), KeyboardStep::None);

  KeyRequests requests;
  // The viewer's keys answer through the request flags alone; neither the view nor an action list
  // is passed, so they cannot change the selection behind the viewer.
  handle_viewer_keys(keys({toolkit::Key::F}), true, requests);
  EXPECT_TRUE(requests.find_request);
  EXPECT_FALSE(requests.focus_search);  // Ctrl+F in the viewer is the viewer's find
  handle_viewer_keys(keys({toolkit::Key::Escape}), false, requests);
  EXPECT_TRUE(requests.close_viewer);
}

}  // namespace
}  // namespace quobra
