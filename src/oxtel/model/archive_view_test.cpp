// The folder tree, its navigation and selection, the row order, the search and
// the detail texts, on listings made up for each case.

#include <fstream>

#include <gtest/gtest.h>

#include "engine/codec_spec.h"
#include "oxtel/model/archive_view.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/entry_texts.h"
#include "oxtel/model/file_kind.h"
#include "oxtel/model/listing.h"
#include "oxtel/model/pane_panel.h"
#include "settings/test_environment.h"

namespace quobra {
namespace {

using testing_support::ScopedEnv;

// Only the name is required, so {"f"} stands for an empty file with no time.
struct Row {
  std::string name;
  bool folder = false;
  std::uint64_t size = 0;
  std::int64_t time = 0;
};

// Keeps the order given: a row's position in the vector is the listing index that the tests later
// compare with TreeNode::row.
Listing listing_of(const std::vector<Row>& rows) {
  Listing listing;
  for (const Row& row : rows) listing.rows.push_back({row.name, "", row.size, row.time, 0, 0, row.folder});
  return listing;
}

// The view reads the settings and the environment while it is built, so a test that changes either
// must do so before calling this. Node paths point into the names held by the view's listing, so
// they may be used only while the view lives.
ArchiveView view_of(const std::vector<Row>& rows) { return build_archive_view("/data/a.qob", std::nullopt, listing_of(rows)); }

// Starts at 1 to pass over the root. The kind is part of the question because a file and a folder
// may share one path; of duplicate files the one with the lowest index is returned.
std::optional<NodeIndex> find(const ArchiveView& view, std::string_view path, bool folder) {
  for (NodeIndex i = 1; i < view.nodes.size(); ++i)
    if (view.nodes[i].path == path && view.nodes[i].is_folder == folder) return i;
  return std::nullopt;
}

// Refreshes before reading, since `rows` is stale until then. A new view starts with rows_dirty
// set; a test that assigns search_text after a refresh has to set the flag again itself.
std::vector<std::string> row_names(ArchiveView& view) {
  refresh_search_results(view);
  std::vector<std::string> names;
  for (NodeIndex row : view.rows) names.push_back(view.nodes[row].name);
  return names;
}

class ArchiveViewTest : public ::testing::Test {
 protected:
  // The settings path names a file that does not exist yet, so each test begins with the defaults.
  // Unsetting the time shift keeps a value from the developer's own environment out of the
  // results.
  void SetUp() override {
    env.set("QUOBRA_GUI_SETTINGS", folder.path() / "settings.txt");
    env.unset("QUOBRA_GUI_TZ_MINUTES");
  }
  // Declared before `env` so that it is destroyed after it: the variables set there point into
  // this folder.
  testing_support::TempFolder folder;
  ScopedEnv env;
};

TEST_F(ArchiveViewTest, ImplicitFoldersCarryTotalsAndTheNewestTime) {
  ArchiveView view = view_of({{"a/b/c.txt", false, 42, 1000}, {"a/d.txt", false, 8, 500}});
  const NodeIndex a = *find(view, "a", true), ab = *find(view, "a/b", true);
  EXPECT_FALSE(view.nodes[a].row);
  // Totals cover every level below: c.txt and d.txt make 2 files, a/b is the 1 folder, and 42 + 8
  // gives the 50 bytes checked next. The time is the larger of 1000 and 500.
  EXPECT_EQ(view.nodes[a].files, 2u);
  EXPECT_EQ(view.nodes[a].folders, 1u);
  EXPECT_EQ(view.nodes[a].size, 50u);
  EXPECT_EQ(view.nodes[a].modified, 1000);
  EXPECT_EQ(view.nodes[ab].modified, 1000);
  EXPECT_EQ(view.nodes[ab].depth, 2);
  // One top folder opens unfolded; two top entries leave only the root open.
  EXPECT_TRUE(view.expanded.contains(a));
  EXPECT_EQ(view_of({{"a/x"}, {"b/y"}}).expanded.size(), 1u);
  EXPECT_EQ(view_of({{"a/x"}, {"top"}}).expanded.size(), 1u);
}

TEST_F(ArchiveViewTest, AListedFolderKeepsItsOwnTimeWhicheverRowComesFirst) {
  for (bool folder_first : {true, false}) {
    std::vector<Row> rows{{"/x/", true, 0, 111}, {"x/y", false, 5, 999}};
    // With the file first, "x" is created as an implicit folder and the listed row must then take
    // over that node; with the folder first, the file must find it.
    if (!folder_first) std::swap(rows[0], rows[1]);
    ArchiveView view = view_of(rows);
    // Root, x and x/y. A fourth node would mean that "/x/" and the parent of "x/y" were not
    // recognised as one folder.
    ASSERT_EQ(view.nodes.size(), 3u) << folder_first;
    const NodeIndex x = *find(view, "x", true);
    // The listed time 111 stands although the child's 999 is newer; only implicit folders take
    // their time from what they hold.
    EXPECT_EQ(view.nodes[x].modified, 111) << folder_first;
    EXPECT_EQ(view.nodes[x].row, folder_first ? 0u : 1u);
  }
}

TEST_F(ArchiveViewTest, OddNamesStillBuildATree) {
  // "/" and "" give no node, and later rows keep their own listing index.
  ArchiveView view = view_of({{"/", true}, {""}, {"a//b"}, {"dup"}, {"dup"}, {"f"}, {"f/g"}});
  ASSERT_TRUE(find(view, "a/", true));  // a doubled '/' makes a folder with an empty name
  EXPECT_EQ(view.nodes[*find(view, "a/", true)].name, "");
  // "/" and "" are rows 0 and 1, so this file is row 2 even though neither of them has a node.
  EXPECT_EQ(view.nodes[*find(view, "a//b", false)].row, 2u);
  int dups = 0;
  // Counted by hand because find would stop at the first of the two.
  for (const TreeNode& node : view.nodes) dups += node.path == "dup" ? 1 : 0;
  EXPECT_EQ(dups, 2);
  EXPECT_TRUE(find(view, "f", true));   // a file and a folder of one name
  EXPECT_TRUE(find(view, "f", false));
  // Parents come before their children, so following `parent` from any node must end at the root.
  for (NodeIndex i = 1; i < view.nodes.size(); ++i) EXPECT_LT(view.nodes[i].parent, i);
}

// What extraction refuses stands at the top level under its whole stored
// name, with no folder of its path; what it writes (an absolute name loses
// its '/') lies where it would be written.
TEST_F(ArchiveViewTest, NamesExtractionRefusesStandAtTheTopUnderTheirOwnName) {
  struct Case {
    Row row;
    std::vector<std::string> top;      // names of the root's children
    std::vector<std::string> folders;  // paths of every folder node
  };
  // The name with a NUL is built with its length, 3 + 1 + 4 = 8, because a plain literal would be
  // cut at the NUL. A refused folder row is still a folder node, so it appears in both lists.
  const Case cases[] = {
      {{"../up1.txt"}, {"../up1.txt"}, {}},
      {{"a/../../up2.txt"}, {"a/../../up2.txt"}, {}},
      {{"a/b/.."}, {"a/b/.."}, {}},
      {{"..", true}, {".."}, {".."}},
      {{"../evil", true}, {"../evil"}, {"../evil"}},
      {{std::string("bad\0name", 8)}, {std::string("bad\0name", 8)}, {}},
      {{"/etc/passwd"}, {"etc"}, {"etc"}},
      {{"a//b"}, {"a"}, {"a", "a/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.name);
    ArchiveView view = view_of({c.row, {"z/kept.txt"}});
    std::vector<std::string> top, folders;
    for (NodeIndex child : view.nodes[0].children)
      if (view.nodes[child].path != "z") top.push_back(view.nodes[child].name);
    for (NodeIndex i = 1; i < view.nodes.size(); ++i)
      if (view.nodes[i].is_folder && view.nodes[i].path != "z") folders.emplace_back(view.nodes[i].path);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(folders, c.folders);
    // kept.txt is always counted; the case's own row adds a second file unless it is a folder.
    EXPECT_EQ(view.nodes[0].files, c.row.folder ? 1u : 2u);
    EXPECT_TRUE(find(view, "z/kept.txt", false));  // the rest of the tree as ever
  }
}

// Deep enough to show trouble with recursion or copied paths: folder i has a path of 2i - 1 bytes,
// so separate strings would need about 900 MB for all 30000 folders, where views into the one name
// need none.
TEST_F(ArchiveViewTest, ThirtyThousandLevelsDeep) {
  std::string name;
  for (int i = 0; i < 30000; ++i) name += "d/";
  name += "leaf.txt";
  ArchiveView view = view_of({{name, false, 1}});
  // The root, 30000 folders and the leaf. The leaf is last because its ancestors are created
  // first, and its depth is 30001 because the root is at 0.
  EXPECT_EQ(view.nodes.size(), 30002u);
  EXPECT_EQ(view.nodes.back().depth, 30001);
  EXPECT_EQ(view.nodes[1].files, 1u);
}

TEST_F(ArchiveViewTest, ChildrenOrderFoldersFirstThenLowerCasedNameStably) {
  ArchiveView view = view_of({{"readme"}, {"C"}, {"b"}, {"README"}, {"zeta/x"}, {"Émile"}, {"émile2"}});
  // "zeta" leads only because it is a folder. "readme" and "README" are equal once lower-cased and
  // keep their listing order, and the accented names follow because their UTF-8 bytes lie above
  // the ASCII letters.
  EXPECT_EQ(row_names(view), (std::vector<std::string>{"zeta", "b", "C", "readme", "README", "Émile", "émile2"}));
}

TEST_F(ArchiveViewTest, NavigationHistoryAndTheFolderJustLeft) {
  ArchiveView view = view_of({{"a/b/c.txt"}});
  const NodeIndex a = *find(view, "a", true), b = *find(view, "a/b", true);
  enter_folder(view, a);
  enter_folder(view, b);
  // Set only so that the next step can show that changing folder clears the search.
  view.search_text = "c";
  go_up(view);
  EXPECT_EQ(view.current, a);
  EXPECT_EQ(view.cursor, b);
  EXPECT_TRUE(view.selection.contains(b));
  EXPECT_TRUE(view.reveal_cursor);
  EXPECT_TRUE(view.search_text.empty());
  // Going up was itself recorded in the history, so Back returns to b. Unlike going up, it puts no
  // cursor on the folder left.
  go_back(view);
  EXPECT_EQ(view.current, b);
  EXPECT_FALSE(view.cursor);
  go_forward(view);
  EXPECT_EQ(view.current, a);
  // Refills the Forward list with a; without this step the list would already be empty and the
  // check below would prove nothing.
  go_back(view);
  enter_folder(view, a);  // entering clears Forward
  EXPECT_TRUE(view.forward_stack.empty());
  go_to_folder(view, 0);
  go_up(view);  // nothing at the root
  EXPECT_EQ(view.current, 0u);
  enter_folder(view, *find(view, "a/b/c.txt", false));  // not a folder
  EXPECT_EQ(view.current, 0u);
}

TEST_F(ArchiveViewTest, RebuildKeepsFolderSortAndOpenFolders) {
  ArchiveView view = view_of({{"a/b/c.txt"}, {"a/b/d.txt"}, {"x/y.txt"}, {"x/z/w.txt"}});
  enter_folder(view, *find(view, "a/b", true));
  view.expanded.insert(*find(view, "x/z", true));
  view.sort_column = SortColumn::Size;
  view.sort_ascending = false;
  // The rows are reordered on purpose: node indexes change with the listing, so the folder shown
  // and the opened folders have to be found again by path.
  rebuild_archive_view(view, listing_of({{"x/y.txt"}, {"x/z/w.txt"}, {"a/b/d.txt"}}));
  EXPECT_EQ(view.nodes[view.current].path, "a/b");
  EXPECT_EQ(view.sort_column, SortColumn::Size);
  EXPECT_FALSE(view.sort_ascending);
  EXPECT_TRUE(view.expanded.contains(*find(view, "x/z", true)));
  rebuild_archive_view(view, listing_of({{"x/y.txt"}}));  // the folder shown is gone
  EXPECT_EQ(view.current, 0u);
  // x was not open before. It is open now because it has become the only top entry, while x/z has
  // dropped out with its folder.
  EXPECT_EQ(view.expanded, NodeSet({0, *find(view, "x", true)}));
}

TEST_F(ArchiveViewTest, TimeShiftTakesOnlyASignAndDigits) {
  // Minutes times 60: -90 gives -5400. The last text is a valid 64-bit number, but its product
  // with 60 would overflow, so it counts as 0.
  const std::vector<std::pair<std::optional<std::string_view>, std::int64_t>> cases{
      {"-90", -5400}, {"+2", 120}, {"0", 0}, {" 1", 0}, {"1.5", 0}, {"", 0}, {"-", 0}, {std::nullopt, 0},
      {"9223372036854775807", 0}};
  for (const auto& [text, seconds] : cases) EXPECT_EQ(parse_time_shift(text), seconds) << text.value_or("(unset)");
  env.set("QUOBRA_GUI_TZ_MINUTES", "-90");
  EXPECT_EQ(view_of({{"f"}}).time_shift, -5400);
}

TEST_F(ArchiveViewTest, DetailsPaneSwitchReadsTheSetting) {
  EXPECT_TRUE(view_of({{"f"}}).show_details);
  // Anything printed while the settings are read is captured and dropped, to keep it out of the
  // test output.
  testing::internal::CaptureStderr();
  // The temporary stream is closed at the end of this statement, so the line is in the file before
  // the next view reads it.
  std::ofstream(folder.path() / "settings.txt") << "oxtel_details=0\n";
  EXPECT_FALSE(view_of({{"f"}}).show_details);
  testing::internal::GetCapturedStderr();
}

TEST_F(ArchiveViewTest, SortsKeepFoldersFirstInEitherDirection) {
  ArchiveView view = view_of({{"small", false, 1}, {"big", false, 900}, {"same1", false, 5}, {"same2", false, 5},
                              {"f1/x", false, 10}, {"f2/x", false, 20}, {"noext"}, {"b.txt"}, {"a.TXT"}, {"c.md"}});
  // Folders sort by their totals, so f2 with 20 comes before f1 with 10, yet both stay above the
  // file of 900.
  change_sort(view, SortColumn::Size);  // another column: Size starts descending
  EXPECT_FALSE(view.sort_ascending);
  // Equal sizes keep the folder's listing order (by name here).
  EXPECT_EQ(row_names(view), (std::vector<std::string>{"f2", "f1", "big", "same1", "same2", "small", "a.TXT", "b.txt",
                                                       "c.md", "noext"}));
  change_sort(view, SortColumn::Type);
  EXPECT_TRUE(view.sort_ascending);
  // Files without an extension come first, then md, then txt; a.TXT and b.txt are one type
  // whatever their case.
  EXPECT_EQ(row_names(view), (std::vector<std::string>{"f1", "f2", "big", "noext", "same1", "same2", "small", "c.md",
                                                       "a.TXT", "b.txt"}));
  change_sort(view, SortColumn::Type);  // the same column flips
  EXPECT_FALSE(view.sort_ascending);
  // The direction applies within folders and within files, never between them, so descending order
  // still puts the folder first.
  EXPECT_TRUE(compare_entries(view.nodes, SortColumn::Type, false, *find(view, "f1", true), *find(view, "big", false)));
}

TEST_F(ArchiveViewTest, SearchMatchesNamesNotPaths) {
  ArchiveView view = view_of({{"docs/readme.md"}, {"Readme"}, {"Reading/x"}, {"docs/a.txt"}, {"other"}});
  view.search_text = "  READ ";
  // The text is trimmed and compared without case. readme.md is found from the root although it
  // lies in docs, while Reading/x is absent because only its path contains the word.
  EXPECT_EQ(row_names(view), (std::vector<std::string>{"Reading", "Readme", "readme.md"}));
  view.search_text = "docs/a";
  view.rows_dirty = true;
  // A search text with '/' finds nothing here, since it is compared with single names such as
  // "a.txt".
  EXPECT_TRUE(row_names(view).empty());
  view.search_text = "   ";
  view.rows_dirty = true;
  // The root's own children: docs, Reading, other and Readme.
  EXPECT_EQ(row_names(view).size(), 4u);  // only spaces: the current folder
}

TEST_F(ArchiveViewTest, RowsLeavingAResultLoseTheirSelection) {
  ArchiveView view = view_of({{"apple"}, {"apricot"}, {"banana"}});
  refresh_search_results(view);
  view.selection = NodeSet(view.rows.begin(), view.rows.end());
  view.search_text = "ap";
  view.rows_dirty = true;
  refresh_search_results(view);
  EXPECT_EQ(view.selection.size(), 2u);
  EXPECT_FALSE(view.selection.contains(*find(view, "banana", false)));
}

TEST_F(ArchiveViewTest, SelectionByClicksAndCursorMoves) {
  ArchiveView view = view_of({{"r0"}, {"r1"}, {"r2"}, {"r3"}, {"r4"}, {"r5"}});
  refresh_search_results(view);
  // A reference into the view, usable here because the rows are not rebuilt until after its last
  // use.
  const auto& rows = view.rows;
  // Without a visible cursor the step is ignored, however large it is.
  move_list_cursor(view, 1000000, false);  // End without a cursor: the first row
  EXPECT_EQ(view.cursor, rows[0]);
  select_rows(view, rows[3], false, false);
  move_list_cursor(view, 1, true);
  move_list_cursor(view, 1, true);
  // The anchor stays at row 3 while the cursor goes to 4 and then 5, so the range grows from 3 to
  // 5.
  EXPECT_EQ(view.selection, NodeSet({rows[3], rows[4], rows[5]}));
  EXPECT_EQ(view.anchor, rows[3]);
  // Clamped to row 0, and as a plain move it replaces the range.
  move_list_cursor(view, -1000000, false);
  EXPECT_EQ(view.selection, NodeSet({rows[0]}));
  select_rows(view, rows[2], true, false);
  select_rows(view, rows[0], true, false);  // additive toggles off
  EXPECT_EQ(view.selection, NodeSet({rows[2]}));
  view.selection.clear();
  view.cursor = rows[1];
  EXPECT_EQ(collect_selected_nodes(view), std::vector<NodeIndex>{rows[1]});
  view.search_text = "r5";
  view.rows_dirty = true;
  refresh_search_results(view);
  EXPECT_TRUE(collect_selected_nodes(view).empty());  // the cursor row is not shown
}

TEST_F(ArchiveViewTest, EntryNamesOfAFolderAndWhatLiesBelow) {
  // "docsx" begins with "docs" but is not below it, so a bare comparison of name prefixes would
  // wrongly take in docsx/c.txt.
  ArchiveView view = view_of({{"docs", true}, {"docs/a.txt"}, {"docs/sub/b.txt"}, {"docsx/c.txt"}, {"imp/d.txt"}});
  EntrySelection chosen = collect_entry_names(view, {*find(view, "docs", true), *find(view, "imp", true), 999});
  // docs is listed and gives its own name; docs/sub and imp are implicit and give only their
  // files. Index 999 lies past the last node and is skipped.
  EXPECT_EQ(chosen.names, (std::set<std::string>{"docs", "docs/a.txt", "docs/sub/b.txt", "imp/d.txt"}));
  EXPECT_TRUE(chosen.prefix.empty());
}

TEST(EntryTexts, ModifiedTimeAndTypes) {
  EXPECT_EQ(format_modified_time(0, 0), "");
  // The stored time decides whether the text is blank, not the shifted one: -5 + 10000 would be a
  // valid moment. The last check shows the reverse, where 1 - 3600 is negative but still printed.
  EXPECT_EQ(format_modified_time(-5, 10000), "");
  EXPECT_EQ(format_modified_time(86399, 0), "1970-01-01 23:59");
  EXPECT_EQ(format_modified_time(1, -3600), "1969-12-31 23:00");
  TreeNode node;
  node.name = "report.final.pdf";
  EXPECT_EQ(describe_entry_type(node), "PDF file");
  node.name = "strasse.ß";
  // Upper-casing ß yields two letters, so the label can be longer than the extension.
  EXPECT_EQ(describe_entry_type(node), "SS file");
  node.name = ".profile";
  // A leading dot starts a hidden name, not an extension.
  EXPECT_EQ(describe_entry_type(node), "File");
  node.is_folder = true;
  EXPECT_EQ(describe_entry_type(node), "Folder");
  EXPECT_EQ(format_folder_count(1), "1 folder");
  EXPECT_EQ(format_folder_count(1000), "1000 folders");
  EXPECT_EQ(file_extension_lower("dir.d/archive.TAR.GZ"), "gz");
  EXPECT_EQ(file_extension_lower("name."), "");
  EXPECT_EQ(file_extension_lower("dir.d/noext"), "");
}

TEST(EntryTexts, MethodOfTheArchive) {
  Listing listing;
  EXPECT_EQ(describe_method(listing), "Stored (no compression)");
  listing.engine = PayloadEngine::ZstdStream;
  EXPECT_EQ(describe_method(listing), "Zstandard");
  listing.engine = PayloadEngine::Blocks;
  EXPECT_EQ(describe_method(listing), "LZMA2");
  listing.method_lines = {"LZMA2, 64 MiB dictionary", "PPMd order 6, 256 MiB", "LZMA2, 16 MiB dictionary", "zstd 19"};
  // Each line is cut to its method name, and a repeated name is given once, in order of first
  // appearance. The lines take precedence over the engine, which is still Blocks here.
  EXPECT_EQ(describe_method(listing), "LZMA2 + PPMd + zstd");
  listing.format_name = "TAR.GZ";
  // A format name overrides both the engine and the method lines set above.
  EXPECT_EQ(describe_method(listing), "TAR.GZ");
}

TEST(ListingTexts, FilterLabelsAndBlockLines) {
  EXPECT_EQ(filter_label(1, 1), "NAC");
  EXPECT_EQ(filter_label(1, 2), "Shuffle");
  EXPECT_EQ(filter_label(1, 3), "Shuf+Delta");
  EXPECT_EQ(filter_label(1, 4), "?");
  EXPECT_EQ(filter_label(2, 1), "MED");
  EXPECT_EQ(filter_label(2, 2), "?");
  EXPECT_EQ(filter_label(3, 1), "Deflate recompressed (1.2)");
  EXPECT_EQ(filter_label(3, 2), "Deflate recompressed");
  EXPECT_EQ(filter_label(9, 1), "?");
  // A Zstandard block does not store its level; the reader reports 19.
  EXPECT_EQ(block_method_line(kReadZstdCodec), "zstd 19");
  // The codec takes the dictionary in bytes: 64 << 20 is 67108864, shown as 64 MiB.
  EXPECT_EQ(block_method_line(lzma2_codec(64u << 20, 3, 0, 2)), "LZMA2, 64 MiB dictionary");
  EXPECT_EQ(block_method_line(ppmd_codec(6, 256u << 20)), "PPMd order 6, 256 MiB");
}

TEST(FileKinds, ExtensionTable) {
  const std::vector<std::pair<std::string_view, FileKind>> cases{
      {"qob", FileKind::Archive}, {"m", FileKind::Code},   {"h", FileKind::Code},       {"md", FileKind::Text},
      {"it", FileKind::Audio},    {"xm", FileKind::Audio}, {"so", FileKind::Program},   {"jpeg", FileKind::Image},
      {"numbers", FileKind::Spreadsheet}, {"", FileKind::Other}, {"markdown", FileKind::Other},
      {"TXT", FileKind::Other},   {"pdf", FileKind::Document}, {"webm", FileKind::Video}, {"zst", FileKind::Archive}};
  // The table expects an extension already lower-cased and without its dot, which is why "TXT" is
  // Other.
  for (const auto& [extension, kind] : cases) EXPECT_EQ(classify_extension(extension), kind) << extension;
}

TEST(PanePanel, DefaultSkinAndOpaquePanels) {
  PanePalette palette;
  palette.is_default = true;
  palette.accent_soft = {100, 200, 255, 255};
  PanePanelShapes shapes = pane_panel_shapes(palette);
  EXPECT_EQ(shapes.fill, (PremultipliedColor{2, 7, 22, 150}));
  EXPECT_EQ(shapes.corner_radius, 14);
  // Colours are premultiplied: at alpha 38, 100 becomes 100 * 38 / 255, rounded to 15, and 200
  // becomes 30.
  EXPECT_EQ(shapes.outline, (PremultipliedColor{15, 30, 38, 38}));
  palette.is_default = false;
  palette.panel = {255, 0, 100, 255};
  palette.radius_scale = 0.5f;
  shapes = pane_panel_shapes(palette);
  // An opaque panel is drawn at alpha 225, so 100 becomes 100 * 225 / 255, rounded to 88.
  EXPECT_EQ(shapes.fill, (PremultipliedColor{225, 0, 88, 225}));
  EXPECT_EQ(shapes.corner_radius, 7);
  palette.panel = {200, 100, 0, 128};  // already translucent: kept
  EXPECT_EQ(pane_panel_shapes(palette).fill.a, 128);
  palette.radius_scale = 100;
  // 14 * 100 would be 1400; the radius is capped at 255.
  EXPECT_EQ(pane_panel_shapes(palette).corner_radius, 255);
}

}  // namespace
}  // namespace quobra
