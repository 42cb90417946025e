#pragma once
// The browser's share of the extractor window's frame: the archive browser
// on the central panel, then the keyboard step or the context menu, the file
// viewer when it is the open dialog, and at the end the frame's actions,
// carried out on the window's state. Window thread, inside the frame.

#include <vector>

#include "oxtel/state/browser_actions.h"
#include "oxtel/state/extractor_app.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The browser's host over the window: sounds and the desktop through the
// window's host, the clipboard and the close through the toolkit.
class WindowBrowserHost final : public BrowserHost {
 public:
  WindowBrowserHost(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx)
      : app_(app), host_(host), ctx_(ctx) {}
  void play_sound(BrowserSound sound) override;
  void copy_text(std::string_view text) override { ctx_.set_clipboard_text(text); }
  void close_window() override { host_.close_window(); }
  // The frame fits the window to its screen every frame (fit_window_to_screen).
  void update_ui_scale(bool) override {}
  ChooserAnswer choose_file(std::string_view, std::string_view, std::string_view) override;
  void open_file_in_window(const std::string& path) override;
  std::optional<std::string> find_archiver_program() override;
  std::expected<void, std::string> start_program(const ProgramStart& start) override;
  void open_with_desktop(std::string_view path) override { host_.open_with_desktop(path); }

 private:
  ExtractorApp& app_;
  AppHost& host_;
  toolkit::ToolkitContext& ctx_;
};

// True while the browser is the screen: an archive is open and no batch
// extracts here or to a chosen folder.
bool browser_is_shown(const ExtractorApp& app);

// The screen rectangle of the window's panel: less a point on every side
// unless maximised. While a size sent to the window has not arrived, the
// screen is laid out at that size (see frame_layout_size), so the frame
// that grows the window never shows the large layout squeezed into the old.
toolkit::Rect window_screen_rect(toolkit::ToolkitContext& ctx, ScaleMemo& memo, toolkit::Vec2 fallback_size);

// Sends the window the size and zoom its screen needs: the large resizable
// window while the browser shows, the compact one otherwise.
void fit_window_to_screen(ExtractorApp& app, toolkit::ToolkitContext& ctx);

// Draws the browser, reads its keys or draws its context menu, and draws the
// viewer when it is open; the actions wait in `actions`.
void show_browser_frame(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                        const toolkit::Rect& screen, std::vector<BrowserAction>& actions);

// Carries out the frame's actions on the window's state, in order, dropping
// the rest once one started a job.
void execute_browser_frame_actions(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx,
                                   std::vector<BrowserAction>& actions);

}  // namespace quobra
