// The browser's share of the window's frame on the recording toolkit: a
// keyboard walk through folders, search, selection and the dialogs it opens,
// the keys back on the list however the viewer is left, a right click near
// the far corner, and keys while a job runs.

#include <gtest/gtest.h>

#include <functional>

#include "oxtel/browser/browser_frame.h"
#include "oxtel/browser/browser_layout.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/viewer/text_viewer.h"
#include "settings/test_environment.h"
#include "toolkit/recording_toolkit.h"
#include "window_kit/window_fonts.h"

namespace quobra {
namespace {

using toolkit::Key;
using toolkit::KeyPress;
using toolkit::Modifiers;

class QuietAppHost final : public AppHost {
 public:
  void play_sound(UiSound sound) override { sounds.push_back(sound); }
  void close_window() override { closed = true; }
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view path) override { opened.emplace_back(path); }
  std::move_only_function<JobMsg()> listing_body(ListJob) override {
    return [] { return JobMsg{ListedMsg{}}; };
  }
  void start_extraction(ExtractorApp&, ExtractPrefs) override {}
  std::vector<UiSound> sounds;
  std::vector<std::string> opened;
  bool closed = false;
};

class BrowserFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("QUOBRA_GUI_SETTINGS", folder.path() / "settings.txt");
    ASSERT_TRUE(install_window_fonts(ctx.font_set()));
    Listing listing;
    // Folders a (with a/b inside) and docs, then files f0 … f5.
    for (const char* name : {"a/b/deep.txt", "a/inner.txt", "docs/readme.md", "f0", "f1", "f2", "f3", "f4", "f5"})
      listing.rows.push_back({name, "", 10, 1700000000, 0644, 1, false});
    listing.archive_size = 50;
    listing.engine = PayloadEngine::ZstdStream;
    app.view = build_archive_view("/data/big.qob", std::nullopt, std::move(listing));
    frame({});
  }

  // One frame with these key presses (and a secondary click at `right_click`).
  void frame(std::vector<KeyPress> keys, std::optional<toolkit::Vec2> right_click = std::nullopt) {
    toolkit::FrameInput input;
    input.keys = std::move(keys);
    for (const KeyPress& k : input.keys) {
      input.modifiers.ctrl |= k.modifiers.ctrl;
      input.modifiers.shift |= k.modifiers.shift;
      input.modifiers.alt |= k.modifiers.alt;
    }
    if (right_click) {
      input.pointer.position = right_click;
      // The areas are judged from the previous frame: hover first.
      toolkit::FrameInput hover;
      hover.pointer.position = right_click;
      run(hover);
      input.pointer.secondary_click = true;
    }
    run(input);
  }

  void run(const toolkit::FrameInput& input) {
    ctx.begin_frame(input);
    toolkit::RecordingPainter painter;
    std::vector<BrowserAction> actions;
    show_browser_frame(app, host, ctx, painter, screen, actions);
    execute_browser_frame_actions(app, host, ctx, actions);
  }

  static KeyPress press(Key key, bool ctrl = false, bool shift = false, bool alt = false) {
    return {key, Modifiers{ctrl, shift, alt}, false};
  }

  // One frame of Ctrl+F and the text typed right after it.
  void ctrl_f_and_type(std::string text) {
    toolkit::FrameInput input;
    input.keys = {press(Key::F, true)};
    input.keys[0].typed_before = 0;
    input.modifiers.ctrl = true;
    input.typed_text = std::move(text);
    run(input);
  }

  std::vector<std::size_t> selected_positions() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < app.view->rows.size(); ++i)
      if (app.view->selection.contains(app.view->rows[i])) out.push_back(i);
    return out;
  }

  std::string current_path() const { return std::string(app.view->nodes[app.view->current].path); }

  // A primary click at `at`: the pointer comes there, goes down, comes up.
  void click(toolkit::Vec2 at) {
    toolkit::FrameInput input;
    input.pointer.position = at;
    run(input);
    input.pointer.primary_down = input.pointer.primary_pressed = true;
    input.pointer.press_origin = at;
    run(input);
    input.pointer = {};
    input.pointer.position = at;
    input.pointer.primary_click = true;
    run(input);
  }

  void open_viewer_on(std::size_t row) {
    const NodeIndex node = app.view->rows[row];
    const std::string text = "first line\nsecond line\n";
    auto state = std::make_shared<ViewerState>(open_viewer(app.view->nodes[node].path,
                                                           std::vector<std::uint8_t>(text.begin(), text.end()),
                                                           text.size(), false, node, nullptr));
    app.modal = ViewerModal{node, std::move(state)};
    frame({});
  }

  testing_support::TempFolder folder;
  testing_support::ScopedEnv env;
  toolkit::RecordingContext ctx;
  QuietAppHost host;
  ExtractorApp app;
  const toolkit::Rect screen{{0, 0}, {1118, 718}};
};

TEST_F(BrowserFrameTest, KeyboardWalk) {
  // Rows: a, docs, f0 … f5. Shift+Down twice from row 3 selects 3 to 5, anchor on 3.
  app.view->cursor = app.view->rows[3];
  app.view->anchor = app.view->rows[3];
  frame({press(Key::Down, false, true)});
  frame({press(Key::Down, false, true)});
  EXPECT_EQ(selected_positions(), (std::vector<std::size_t>{3, 4, 5}));
  EXPECT_EQ(app.view->anchor, app.view->rows[3]);

  // Home, Enter into the folder a, Backspace back up, Alt+Left back into a.
  frame({press(Key::Home)});
  frame({press(Key::Enter)});
  EXPECT_EQ(current_path(), "a");
  frame({press(Key::Backspace)});
  EXPECT_EQ(current_path(), "");
  ASSERT_TRUE(app.view->cursor.has_value());
  EXPECT_EQ(app.view->nodes[*app.view->cursor].path, "a") << "the folder just left is highlighted";
  frame({press(Key::Left, false, false, true)});
  EXPECT_EQ(current_path(), "a");
  frame({press(Key::Up, false, false, true)});
  EXPECT_EQ(current_path(), "");

  // Ctrl+F focuses the search field in the frame it came with: the text
  // typed right after it in that frame reaches the field, whose results
  // follow; Down goes to the first result.
  ctrl_f_and_type("txt");
  EXPECT_EQ(ctx.focused_id(), "search");
  EXPECT_EQ(app.view->search_text, "txt");
  EXPECT_FALSE(app.focus_search) << "the focus was given once, not again in the next frame";
  frame({});
  ASSERT_EQ(app.view->rows.size(), 2u);
  frame({press(Key::Down)});
  EXPECT_EQ(ctx.focused_id(), "file-list");
  EXPECT_EQ(app.view->cursor, app.view->rows[0]);
  // Escape clears the search, then the selection.
  frame({press(Key::Escape)});
  EXPECT_TRUE(app.view->search_text.empty());
  EXPECT_FALSE(app.view->selection.empty());
  frame({press(Key::Escape)});
  EXPECT_TRUE(app.view->selection.empty());

  // Ctrl+E with nothing selected: Extract-to for the whole archive.
  app.view->cursor.reset();
  frame({press(Key::E, true)});
  auto* extract = std::get_if<ExtractToModal>(&app.modal);
  ASSERT_NE(extract, nullptr);
  EXPECT_FALSE(extract->selection.has_value());
  app.modal = NoModal{};

  // Delete with a row selected asks for the confirmation.
  frame({});
  app.view->selection = {app.view->rows[4]};
  frame({press(Key::Delete)});
  ASSERT_TRUE(std::holds_alternative<DeleteConfirmModal>(app.modal));
  EXPECT_EQ(std::get<DeleteConfirmModal>(app.modal).nodes, (std::vector<NodeIndex>{app.view->rows[4]}));
  app.modal = NoModal{};

  // F3 with a folder first does nothing.
  app.view->selection = {app.view->rows[0], app.view->rows[4]};
  frame({press(Key::F3)});
  EXPECT_TRUE(std::holds_alternative<NoModal>(app.modal));
  EXPECT_FALSE(app.job.has_value());
}

// Typed into the viewer's find field, the viewer is left: the list's keys
// act at once, Down and Enter alike, whichever way it was left.
TEST_F(BrowserFrameTest, LeavingTheViewerGivesTheKeysBackToTheList) {
  // The viewer's card is the screen less 26 and 22 points; its find field
  // starts 20 and 66 points into it, its close button 44 and 20 from the
  // card's top-right corner.
  const toolkit::Vec2 find_field{26 + 20 + 40, 22 + 66 + 17};
  const toolkit::Vec2 close_button{screen.max.x - 26 - 30, 22 + 34};
  struct Way {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Way> ways = {
      {"Escape in the find field", [&] { frame({press(Key::Escape)}); }},
      {"the close button", [&] { click(close_button); }},
      {"another dialog in its place, then closed", [&] {
         app.modal = MessageModal{"Cannot read", "gone", false};
         frame({});
         app.modal = NoModal{};
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    open_viewer_on(4);
    click(find_field);
    ASSERT_EQ(ctx.focused_id(), "v-find");
    toolkit::FrameInput typing;
    typing.typed_text = "line";
    run(typing);
    ASSERT_EQ(std::get<ViewerModal>(app.modal).state->find_text, "line");
    way.leave();
    ASSERT_TRUE(std::holds_alternative<NoModal>(app.modal));

    // Rows: a, docs, f0 … f5. Enter on docs opens it; back at the root,
    // Down from f1 moves to f2.
    app.view->cursor = app.view->rows[1];
    frame({press(Key::Enter)});
    EXPECT_EQ(current_path(), "docs");
    frame({press(Key::Backspace)});
    frame({});
    ASSERT_EQ(current_path(), "");
    app.view->cursor = app.view->rows[3];
    frame({press(Key::Down)});
    EXPECT_EQ(app.view->cursor, app.view->rows[4]);
    EXPECT_TRUE(!ctx.focused_id() || *ctx.focused_id() == "file-list") << *ctx.focused_id();
  }
}

// Enter views the cursor's file and leaves the selection as it was, also
// while the list holds the keyboard focus (reached from the search with Down,
// or given back when the viewer closes from its find field), where Enter
// reaches the list as a click too.
TEST_F(BrowserFrameTest, EnterOnTheFocusedListKeepsTheSelectionThroughTheViewer) {
  ctrl_f_and_type("f");
  frame({});
  frame({press(Key::Down)});
  ASSERT_EQ(ctx.focused_id(), "file-list");
  const NodeSet chosen{app.view->rows[0]};
  ASSERT_EQ(app.view->selection, chosen);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    frame({press(Key::Enter)});
    ASSERT_TRUE(app.job.has_value()) << "Enter starts reading the file for the viewer";
    EXPECT_EQ(app.view->selection, chosen);
    (void)app.job->join();
    app.job.reset();
    open_viewer_on(0);
    frame({press(Key::F, true)});
    ASSERT_EQ(ctx.focused_id(), "v-find");
    toolkit::FrameInput typing;
    typing.typed_text = "line";
    run(typing);
    frame({press(Key::Escape)});
    ASSERT_TRUE(std::holds_alternative<NoModal>(app.modal));
    frame({});
    EXPECT_EQ(app.view->selection, chosen);
    EXPECT_EQ(app.view->search_text, "f");
  }
}

TEST_F(BrowserFrameTest, RightClickNearTheFarCornerOpensTheMenuUpAndLeft) {
  // Enough rows to reach the bottom of the list.
  app.view->search_text = "f";
  app.view->rows_dirty = true;
  frame({});
  const BrowserPanes panes = browser_panes(screen, true);
  const float row_top = panes.list.min.y + 40;
  const toolkit::Vec2 click{panes.list.max.x - 30, row_top + 32 * 5 + 15};
  frame({}, click);
  ASSERT_TRUE(app.context_menu.has_value());
  EXPECT_EQ(app.context_menu->node, app.view->rows[5]);
  const toolkit::Rect near_corner = context_menu_rect({screen.max.x - 20, screen.max.y - 20}, 6, screen);
  EXPECT_LT(near_corner.min.x, screen.max.x - 20);
  EXPECT_LT(near_corner.min.y, screen.max.y - 20);
  // While a menu is open the browser's keys wait; Escape closes it.
  frame({press(Key::Delete)});
  EXPECT_TRUE(std::holds_alternative<NoModal>(app.modal));
  frame({press(Key::Escape)});
  EXPECT_FALSE(app.context_menu.has_value());
}

TEST_F(BrowserFrameTest, NoKeyActsDuringAJobButAnOpenMenuStillCloses) {
  app.view->selection = {app.view->rows[3]};
  app.context_menu = ContextMenu{100, 100, app.view->rows[3]};
  app.job.emplace(JobStart{JobKind::Testing, "big.qob", [] { return JobMsg{TestedMsg{}}; }});
  frame({press(Key::Delete), press(Key::E, true), press(Key::Backspace)});
  EXPECT_TRUE(std::holds_alternative<NoModal>(app.modal));
  EXPECT_TRUE(app.context_menu.has_value());
  frame({press(Key::Escape)});
  EXPECT_FALSE(app.context_menu.has_value());
  EXPECT_EQ(app.view->selection, (NodeSet{app.view->rows[3]}));
  (void)app.job->join();
  app.job.reset();
}

// A foreign archive is never written: Delete says so at once, before any
// confirmation, from the key and from the action bar alike.
TEST_F(BrowserFrameTest, DeleteInAForeignArchiveIsRefusedBeforeTheConfirmation) {
  app.view->listing.format_name = "TAR";
  app.view->listing.foreign_kind = ForeignKind::Tar;
  app.view->selection = {app.view->rows[4]};
  frame({press(Key::Delete)});
  const auto* message = std::get_if<MessageModal>(&app.modal);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->title, "Nothing was deleted");
  EXPECT_TRUE(message->text.starts_with("Deleting entries needs a .qob archive: this is a TAR file")) << message->text;
  EXPECT_FALSE(app.job.has_value());
  EXPECT_EQ(host.sounds.back(), UiSound::Error);

  app.modal = NoModal{};
  app.view->listing.format_name.clear();  // a .qob asks first
  app.view->listing.foreign_kind = ForeignKind::None;
  frame({press(Key::Delete)});
  EXPECT_TRUE(std::holds_alternative<DeleteConfirmModal>(app.modal));
}

}  // namespace
}  // namespace quobra
