/*
 * Checks the placement arithmetic on its own, then runs the whole dialog frame by frame against a
 * recording context and a scripted file chooser. The fixture's frame() feeds one frame of input to
 * show_skin_dialog; the tests then read the dialog state, the skin registry, the skins folder and
 * the recorded paint calls. Click targets are computed with the dialog's own layout functions, so
 * they follow the panel. The skin registry and settings folder are shared by the whole suite,
 * which is why SetUp applies felmora again and a test that adds a skin removes it.
 */
#include "window_kit/skin_dialog.h"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/scripted_file_chooser.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_file.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "window_kit/skin_dialog_layout.h"
#include "window_kit/window_background.h"

namespace quobra {
namespace {

using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Vec2;
namespace fs = std::filesystem;

TEST(SkinDialogLayout, PanelAndGridFollowTheAreaGiven) {
  struct Case {
    const char* what;
    Rect a;
    Vec2 panel_size, panel_at;
    float grid_width, tile_width;
    int columns;
  };
  // Worked from the area: 500 - 32 = 468 for the panel, 468 - 20 = 448 for the grid. At 600 the
  // panel meets its 560 limit, the grid's 540 passes the 520 threshold, and the tiles become (540
  // - 14 - 16) / 3 = 170.
  const Case cases[] = {
      {"the 500 x 560 main screen", {{0, 0}, {500, 560}}, {468, 488}, {16, 56}, 448, 213, 2},
      {"the archiver's 498 x 558 area", {{1, 1}, {499, 559}}, {466, 486}, {17, 57}, 446, 212, 2},
      {"a wide area takes three columns", {{0, 0}, {600, 700}}, {560, 600}, {24, 56}, 540, 170, 3},
  };
  for (const auto& c : cases) {
    const SkinPanelPlacement placed = place_skin_panel(c.a, {}, {0, 0}, false);
    EXPECT_EQ(placed.panel.size(), c.panel_size) << c.what;
    EXPECT_EQ(placed.panel.min, c.panel_at) << c.what;
    const SkinGridLayout grid = skin_grid_layout(placed.panel, 89);
    EXPECT_EQ(grid.grid.width(), c.grid_width) << c.what;
    EXPECT_EQ(grid.tile_width, c.tile_width) << c.what;
    EXPECT_EQ(grid.columns, c.columns) << c.what;
  }
  const SkinGridLayout grid = skin_grid_layout(place_skin_panel({{0, 0}, {500, 560}}, {}, {}, false).panel, 89);
  EXPECT_EQ(grid.rows, 45u);
  // 45 rows of 66 points, a tile's 58 plus the gap of 8.
  EXPECT_EQ(grid.content.y, 2970);
  // Index 3 in two columns is column 1, row 1: 213 + 8 = 221 across and 66 down from the origin.
  EXPECT_EQ(skin_tile_rect(grid, {26, 96}, 3), (Rect{{26 + 221, 96 + 66}, {26 + 221 + 213, 96 + 66 + 58}}));
}

TEST(SkinDialogLayout, PlacementBesideAndInsideTheWindow) {
  const Rect a{{0, 0}, {500, 560}};
  // Not yet wide enough: the wish is kept.
  SkinPanelPlacement narrow = place_skin_panel(a, {{0, 0}, {900, 560}}, {0, 0}, true);
  // Going beside needs more than 500 + 468 + 24 = 992 points, so 900 leaves the panel at its usual
  // place with the flag still set.
  EXPECT_TRUE(narrow.place_beside);
  EXPECT_EQ(narrow.panel.min.x, 16);
  SkinPanelPlacement wide = place_skin_panel(a, {{0, 0}, {1060, 560}}, {0, 0}, true);
  EXPECT_FALSE(wide.place_beside);
  EXPECT_EQ(wide.panel.min, (Vec2{508, 56}));
  // Dragged far beyond every edge, the panel stops 8 points inside.
  for (Vec2 pull : {Vec2{-5000, -5000}, Vec2{5000, 5000}}) {
    SkinPanelPlacement dragged = place_skin_panel(a, {{0, 0}, {1060, 560}}, pull, false);
    const Rect p = dragged.panel;
    // Either edge is accepted because the two pulls end at opposite corners: the panel's left at
    // 8, or its right at 1060 - 8 = 1052.
    EXPECT_TRUE(p.min.x == 8 || p.max.x == 1052) << p.min.x << " " << p.max.x;
    EXPECT_TRUE(p.min.y == 8 || p.max.y == 552) << p.min.y << " " << p.max.y;
    // Placing again from the returned offset must change nothing, since the dialog stores it and
    // feeds it back every frame.
    EXPECT_EQ(place_skin_panel(a, {{0, 0}, {1060, 560}}, dragged.offset, false).panel, p) << "stored offset is clamped";
  }
}

// One settings folder for the whole binary: the registry is process-wide and
// reads the user skins once, from the folder the settings switch names.
class SkinDialog : public ::testing::Test {
 protected:
  // The order matters: the settings variable must name the folder, and zed.json must lie in its
  // skins directory, before ensure_skins_loaded reads them.
  static void SetUpTestSuite() {
    folder_ = new testing_support::TempFolder;
    ::setenv("QUOBRA_GUI_SETTINGS", (folder_->path() / "settings.txt").c_str(), 1);
    ::unsetenv("QUOBRA_GUI_SKIN");
    SOUNDS_ENABLED = 0;
    fs::create_directories(folder_->path() / "skins");
    write(folder_->path() / "skins" / "zed.json", skin_json("Zed Mine", "zed-mine", "#223344"));
    skin::ensure_skins_loaded();
  }
  static void TearDownTestSuite() { delete folder_; }
  void SetUp() override {
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx.font_set()));
    // The registry outlives each test, so a skin applied by an earlier one would otherwise still
    // be current here.
    skin::apply_skin("felmora");
    state.open = true;
  }
  void TearDown() override { ctx.close(); }

  static void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
  // Gives both background variables the same colour, so the picture made from the skin has a
  // predictable first pixel. The texts go in unescaped and must hold no quotes or backslashes.
  static std::string skin_json(std::string_view name, std::string_view id, std::string_view bg) {
    return "{\"name\": \"" + std::string(name) + "\", \"id\": \"" + std::string(id) +
           "\", \"vars\": {\"--bg\": \"" + std::string(bg) + "\", \"--app-bg\": \"" + std::string(bg) + "\"}}";
  }
  static fs::path skins_dir() { return folder_->path() / "skins"; }
  // Writes beside the skins directory, not into it: the file is something for the chooser to hand
  // over, not an installed skin.
  fs::path file(std::string_view name, std::string_view text) {
    write(folder_->path() / name, text);
    return folder_->path() / name;
  }

  void frame(std::optional<Vec2> pointer, bool click = false, bool escape = false, bool down = false) {
    toolkit::FrameInput input;
    input.pointer.position = pointer;
    input.pointer.primary_click = click;
    input.pointer.primary_down = down;
    if (escape) input.keys.push_back({toolkit::Key::Escape, {}, false});
    ctx.begin_frame(input);
    // The empty window rectangle counts as A, and the empty top band leaves the backdrop covering
    // all of A.
    show_skin_dialog(ctx, a, {}, {}, state, chooser);
  }
  // Points at, then clicks, the centre of a rectangle.
  void click(const Rect& r) {
    // Hover follows the areas of the previous frame, so the pointer has to rest on the target for
    // one frame before the click can land.
    frame(r.centre());
    frame(r.centre(), true);
  }
  SkinGridLayout layout() const {
    // Leaves no room for a status message, so it matches the drawn grid only while state.status is
    // empty.
    return skin_grid_layout(place_skin_panel(a, {}, state.offset, false).panel, skin::skin_list().size());
  }
  // Scrolls the tile into view and gives its rectangle on screen.
  Rect tile_of(std::string_view id) {
    const auto skins = skin::skin_list();
    std::size_t index = 0;
    while (index < skins.size() && skins[index]->id != id) ++index;
    EXPECT_LT(index, skins.size()) << id;
    const SkinGridLayout g = layout();
    // Two columns, as the 500-point area gives, and 66 points a row.
    const float row_top = static_cast<float>(index / 2) * 66;
    ctx.scroll_to("skin-grid", row_top);
    // Draws with the new scroll position, which also registers the tiles there for the next
    // frame's hit test.
    frame(std::nullopt);
    // Read back instead of reusing row_top, so the rectangle agrees with the drawn tiles even if
    // the scroll area settled elsewhere.
    const float offset = ctx.scroll_offset("skin-grid").value_or(0);
    return skin_tile_rect(g, {g.grid.min.x, g.grid.min.y - offset}, index);
  }
  const toolkit::RecordingPainter& layer() const { return *ctx.foreground_painter("skin-dialog"); }
  // Matches a text call's whole string, so a label shortened to fit or split into several calls is
  // not found.
  bool painted_text(std::string_view text) const {
    for (const auto& call : layer().calls())
      if (call.kind == PaintKind::Text && call.text == text) return true;
    return false;
  }
  // Recognises the button by its shape alone: a disc of radius 7.5 centred 9 points in from the
  // tile's top right corner.
  bool remove_button_shown(const Rect& tile) const {
    for (const auto& call : layer().calls())
      if (call.kind == PaintKind::FillCircle && call.circle_radius == 7.5f &&
          call.points.size() == 1 && call.points[0] == Vec2{tile.max.x - 9, tile.min.y + 9})
        return true;
    return false;
  }

  static testing_support::TempFolder* folder_;
  toolkit::RecordingContext ctx;
  const Rect a{{0, 0}, {500, 560}};
  SkinDialogState state;
  ScriptedFileChooser chooser;
  // Queues the answer, so it must come before the click that opens the chooser.
  void will_choose(const fs::path& path) { chooser.answer(ChosenPaths{std::vector<fs::path>{path}}); }
};

testing_support::TempFolder* SkinDialog::folder_ = nullptr;

TEST_F(SkinDialog, PreviewThenEscapeRestoresTheCurrentSkin) {
  frame(std::nullopt);
  EXPECT_TRUE(painted_text("89 skins") || painted_text("90 skins"));
  click(tile_of("moon"));
  EXPECT_EQ(state.selected, "moon");
  // A pick changes the shown skin and leaves the current one alone; Escape can therefore restore
  // the look by dropping the preview.
  EXPECT_EQ(skin::shown_skin()->id, "moon");
  EXPECT_EQ(skin::current_skin()->id, "felmora");
  frame(std::nullopt, false, true);
  EXPECT_FALSE(state.open);
  EXPECT_FALSE(state.selected);
  EXPECT_EQ(skin::shown_skin()->id, "felmora");
}

TEST_F(SkinDialog, TheArabicTitleEndsClearOfTheCloseButton) {
  // The language is a process-wide value, and other tests compare English strings, so it is put
  // back at the end.
  const LanguageIndex shown = CURRENT_LANGUAGE.load();
  const Rect panel = place_skin_panel(a, {}, state.offset, false).panel;
  for (LanguageIndex language : {LanguageIndex{0}, LanguageIndex{4}}) {
    CURRENT_LANGUAGE = language;
    frame(std::nullopt);
    bool found = false;
    for (const auto& call : layer().calls()) {
      // Keeps calls that touch the strip from 5 to 30 points below the panel's top. The tiles
      // start at 40, and the close cross is made of line segments, so the title is what remains.
      if (call.rect.min.y > panel.min.y + 30 || call.rect.max.y < panel.min.y + 5) continue;
      // The title may be painted as plain text or as an image, depending on how its label was laid
      // out.
      if (call.kind != PaintKind::Text && call.kind != PaintKind::Image) continue;
      found = true;
      if (language == 0) EXPECT_EQ(call.rect.min.x, panel.min.x + 24);
      else EXPECT_FLOAT_EQ(call.rect.max.x, panel.max.x - 40) << "the close button spans to 34 points from the edge";
    }
    EXPECT_TRUE(found) << "no title drawn in language " << int(language);
  }
  CURRENT_LANGUAGE = shown;
}

TEST_F(SkinDialog, ApplyKeepsThePreviewedSkinAndStoresIt) {
  click(tile_of("moon"));
  const Rect panel = place_skin_panel(a, {}, state.offset, false).panel;
  // The same rectangle as the dialog's Apply button: its top is 44 points above the panel's
  // bottom, its height 32.
  click({{panel.max.x - 134, panel.max.y - 44}, {panel.max.x - 16, panel.max.y - 12}});
  EXPECT_FALSE(state.open);
  EXPECT_EQ(skin::current_skin()->id, "moon");
  EXPECT_EQ(settings_get("skin"), "moon");
}

TEST_F(SkinDialog, RemoveButtonOnlyOnUserSkins) {
  const Rect builtin = tile_of("moon");
  // The first frame lets the tile learn of the pointer, the second draws it as hovered.
  frame(builtin.centre());
  frame(builtin.centre());
  EXPECT_FALSE(remove_button_shown(builtin));
  const Rect user = tile_of("zed-mine");
  frame(user.centre());
  frame(user.centre());
  EXPECT_TRUE(remove_button_shown(user));
  // Reaching the cross keeps it shown (it takes the pointer from the tile).
  const Vec2 cross{user.max.x - 9, user.min.y + 9};
  frame(cross);
  frame(cross);
  EXPECT_TRUE(remove_button_shown(user));
}

TEST_F(SkinDialog, ImportNamesTheFileFromTheIdAndAppliesIt) {
  // The id holds a space and a slash, which cannot both stand in the file name: the file becomes
  // my-skin-2.skin.json while the registry keeps the id as written.
  will_choose(file("picked.json", skin_json("Mine", "my skin/2", "#101010")));
  const Rect panel = place_skin_panel(a, {}, state.offset, false).panel;
  click(toolkit::rect_from_size({panel.min.x + 16, panel.max.y - 44}, {160, 32}));
  ASSERT_EQ(chooser.asked().size(), 1u);
  EXPECT_EQ(chooser.asked()[0].title, "Import a skin…");
  ASSERT_TRUE(chooser.asked()[0].filter);
  EXPECT_EQ(chooser.asked()[0].filter->name, "Skin files");
  EXPECT_EQ(chooser.asked()[0].filter->patterns, std::vector<std::string>{"*.json"});
  EXPECT_FALSE(chooser.asked()[0].multiple);
  EXPECT_TRUE(fs::exists(skins_dir() / "my-skin-2.skin.json"));
  EXPECT_EQ(skin::current_skin()->id, "my skin/2");
  EXPECT_FALSE(state.open);
  // Clean up for the next tests: remove it through the dialog.
  state.open = true;
  // The import closed the dialog, so it has to be open again before tile_of can scroll and draw
  // the new tile.
  const Rect tile = tile_of("my skin/2");
  frame(tile.centre());
  frame(tile.centre());
  // A 16-point square whose centre lies 9 points in from the tile's top right corner, on the
  // remove button.
  click(toolkit::rect_from_size({tile.max.x - 17, tile.min.y + 1}, {16, 16}));
  EXPECT_FALSE(fs::exists(skins_dir() / "my-skin-2.skin.json"));
  EXPECT_EQ(skin::current_skin()->id, "felmora") << "removing the current skin applies felmora";
  EXPECT_EQ(settings_get("skin"), "felmora");
}

TEST_F(SkinDialog, ImportFailuresShowInTheStatusRow) {
  const Rect panel = place_skin_panel(a, {}, state.offset, false).panel;
  const Rect import = toolkit::rect_from_size({panel.min.x + 16, panel.max.y - 44}, {160, 32});
  const fs::path big = file("big.json", skin_json("Big", "big", "#000"));
  // One byte past the limit; resize_file fills the added length with zeros, so the file need not
  // be written out in full.
  fs::resize_file(big, skin::kMaxSkinFileBytes + 1);
  struct Case {
    fs::path path;
    std::string status;
  };
  const Case cases[] = {
      {file("moon.json", skin_json("Moon", "moon", "#000")),
       "Could not import the skin: \"moon\" is the name of a built-in skin"},
      {big, "Could not import the skin: the file is larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    will_choose(c.path);
    // The rectangle stays right after a failure because the buttons hang from the panel's bottom
    // edge; the message takes its room from the grid.
    click(import);
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.status, c.status);
    // The click frame measured the status row before the import set the message, so another frame
    // is drawn to lay it out with its proper room.
    frame(std::nullopt);
    EXPECT_TRUE(painted_text(c.status)) << c.status;
  }
  // Cancelled: nothing changes. No chooser at all: the status row says why.
  struct Answer {
    ChooserResult result;
    std::optional<std::string> status;
  };
  // Empty ChosenPaths stand for a cancelled chooser, an error for a chooser that could not open.
  const Answer answers[] = {{ChosenPaths{}, std::nullopt},
                            {std::unexpected(std::string("no portal")), "No file chooser: no portal"}};
  for (const Answer& answer : answers) {
    // Cancelling leaves an earlier message in place, so the last failure must be cleared for the
    // nullopt case to mean anything.
    state.status.reset();
    chooser.answer(answer.result);
    click(import);
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.status, answer.status);
    if (answer.status) {
      frame(std::nullopt);
      EXPECT_TRUE(painted_text(*answer.status)) << *answer.status;
    }
  }
  // The refused skin must not have left a file behind in the user's folder.
  EXPECT_FALSE(fs::exists(skins_dir() / "moon.skin.json"));
}

TEST_F(SkinDialog, ReimportingAUserSkinShowsItsNewBackgroundAtOnce) {
  // The tiles' pictures themselves are counted, so they are painted in the frame.
  paint_backgrounds_in_frame();
  const Rect tile = tile_of("zed-mine");
  frame(std::nullopt);
  auto uploads_of_zed = [&] {
    int n = 0;
    // Adds one for every upload whose name begins with this skin's prefix. The context keeps its
    // uploads across frames, so the count can only grow and has to be compared with an earlier
    // one.
    for (const auto& u : ctx.uploads()) n += u.name.starts_with("skin-zed-mine-");
    return n;
  };
  const int before = uploads_of_zed();
  EXPECT_GE(before, 1);
  frame(std::nullopt);
  EXPECT_EQ(uploads_of_zed(), before) << "a steady frame renders nothing new";
  // Same id, other colour: a cache looked up by id alone would go on showing the old picture
  // unless the import drops it first.
  will_choose(file("zed2.json", skin_json("Zed Mine", "zed-mine", "#ff0000")));
  const Rect panel = place_skin_panel(a, {}, state.offset, false).panel;
  click(toolkit::rect_from_size({panel.min.x + 16, panel.max.y - 44}, {160, 32}));
  EXPECT_EQ(skin::current_skin()->id, "zed-mine");
  // A successful import closes the dialog, and a closed dialog draws no tiles, so nothing would be
  // uploaded.
  state.open = true;
  (void)tile_of("zed-mine");
  EXPECT_GT(uploads_of_zed(), before) << "the replaced skin's background is rendered again";
  const auto& zed = ctx.uploads().back();
  ASSERT_TRUE(zed.name.starts_with("skin-zed-mine-")) << zed.name;
  ASSERT_GE(zed.pixels.size(), 4u);
  // The first two bytes are the first pixel's red and green, expected as 255 and 0 for #ff0000.
  EXPECT_EQ(zed.pixels[0], 255) << "the new picture is red";
  EXPECT_EQ(zed.pixels[1], 0);
  (void)tile;
  skin::apply_skin("felmora");
}

TEST_F(SkinDialog, ScrollingThroughEveryTileEmptiesTheBackgroundCacheOnTheWay) {
  // This test counts uploads and never looks at their pixels, so there is no need to keep a copy
  // for every skin.
  ctx.set_keep_upload_pixels(false);
  clear_scene_cache();
  std::size_t most = 0;
  bool emptied = false;
  const std::size_t rows = layout().rows;
  // Moves down one 66-point row per frame, so each new row is drawn while the cache still holds
  // the ones before it.
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t before = scene_cache_entries();
    ctx.scroll_to("skin-grid", static_cast<float>(row) * 66);
    frame(std::nullopt);
    most = std::max(most, scene_cache_entries());
    // A smaller count after a frame than before it means the cache was emptied while drawing.
    // Sizes are read between frames, so a peak inside a frame goes unseen.
    emptied = emptied || scene_cache_entries() < before;
  }
  EXPECT_TRUE(emptied);
  EXPECT_LE(most, kSceneCacheMaxEntries + 1);
  EXPECT_GE(ctx.uploads().size(), skin::skin_list().size()) << "every tile was drawn once";
}

// The archiver's layout: the main screen A, the window widened for the
// panel beside it, and the band along the top that moves the window.
TEST_F(SkinDialog, TheWindowsTopBandStaysLiveButUnderThePanel) {
  // The band ends at y = 111, so the backdrop takes the pointer from there down to 559. The
  // window's 1060 points exceed 498 + 466 + 24 = 988, enough for the panel to go beside the
  // screen.
  const Rect screen{{1, 1}, {499, 559}}, window{{0, 0}, {1060, 560}}, band{{1, 1}, {1060, 111}};
  const Rect close_button{{460, 14}, {486, 40}}, drop_zone{{100, 150}, {400, 450}};
  state.place_beside = true;
  // Which of the screen's own areas takes the pointer at this point, the
  // panel drawn over them: "" when none does.
  auto screen_area_at = [&](Vec2 point) {
    std::string taken;
    for (int i = 0; i < 2; ++i) {  // hover follows the previous frame's areas
      toolkit::FrameInput input;
      input.pointer.position = point;
      ctx.begin_frame(input);
      // Forgets the first pass, whose hover still reflects the areas of the frame before; the
      // second pass gives the answer.
      taken.clear();
      if (ctx.interact("drag-band", band, toolkit::Sense::Drag).hovered) taken = "drag-band";
      // Registered after the band it lies on, and checked after it, so the button's name replaces
      // the band's.
      if (ctx.interact("close", close_button, toolkit::Sense::Click).hovered) taken = "close";
      if (ctx.interact("drop", drop_zone, toolkit::Sense::Click).hovered) taken = "drop";
      show_skin_dialog(ctx, screen, window, band, state, chooser);
    }
    return taken;
  };
  (void)screen_area_at({0, 0});  // the first frame moves the panel beside the screen
  const Rect panel = place_skin_panel(screen, window, state.offset, false).panel;
  // 8 points right of the screen's edge at 499, and 56 below its top at 1.
  ASSERT_EQ(panel.min, (Vec2{507, 57}));
  struct Case {
    const char* what;
    Vec2 point;
    const char* taken;
  } const cases[] = {
      {"a top-bar button", close_button.centre(), "close"},
      {"the band beside the title", {40, 40}, "drag-band"},
      {"the band right of the screen, above the panel", {700, 30}, "drag-band"},
      {"the panel's margin where it lies over the band", {panel.min.x + 3, 100}, ""},
      {"the screen below the band", drop_zone.centre(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(screen_area_at(c.point), c.taken) << c.what;
}

TEST_F(SkinDialog, DraggingStopsEightPointsInside) {
  const Rect panel = place_skin_panel(a, {}, state.offset, false).panel;
  // Inside the drag handle, which covers the panel's top 40 points but stops 52 short of its right
  // edge, clear of the close button.
  const Vec2 grip{panel.min.x + 100, panel.min.y + 20};
  frame(grip);
  toolkit::FrameInput press;
  press.pointer.position = grip;
  press.pointer.primary_down = true;
  press.pointer.primary_pressed = true;
  // The dialog measures the drag from this point, so the motion made before the press counted as a
  // drag is not lost.
  press.pointer.press_origin = grip;
  ctx.begin_frame(press);
  show_skin_dialog(ctx, a, {}, {}, state, chooser);
  toolkit::FrameInput drag = press;
  // Far beyond the window, so the clamp rather than the pointer decides where the panel ends.
  drag.pointer.position = Vec2{-3000, -3000};
  drag.pointer.primary_pressed = false;
  drag.pointer.primary_drag_began = true;
  ctx.begin_frame(drag);
  show_skin_dialog(ctx, a, {}, {}, state, chooser);
  // Held without moving: the stored pointer position already equals this one, so the offset gains
  // nothing and the grabbing cursor stays.
  frame(Vec2{-3000, -3000}, false, false, true);
  const Rect moved = place_skin_panel(a, {}, state.offset, false).panel;
  EXPECT_EQ(moved.min, (Vec2{8, 8}));
  EXPECT_EQ(ctx.cursor(), toolkit::CursorShape::Grabbing);
  // With the button up, drag_panel drops the stored pointer position, so later motion cannot move
  // the panel.
  frame(Vec2{-3000, -3000});  // released
  EXPECT_FALSE(state.drag_pointer);
}

}  // namespace
}  // namespace quobra
