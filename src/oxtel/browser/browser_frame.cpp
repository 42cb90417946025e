#include "oxtel/browser/browser_frame.h"

#include <fmt/format.h>

#include "desktop/portal_file_chooser.h"
#include "oxtel/browser/browser_keys.h"
#include "oxtel/browser/browser_layout.h"
#include "oxtel/browser/browser_screen.h"
#include "oxtel/browser/file_viewer_screen.h"
#include "oxtel/model/desktop_processes.h"
#include "oxtel/state/ui_scale.h"

namespace quobra {

namespace {

constexpr std::string_view kFileListId = "file-list";
constexpr std::string_view kSearchId = "search";

// The keyboard focus as the browser's keys take it. The list and the search
// field are the only widgets of the browser that take the focus; any other
// was left behind by a dialog that has gone (the viewer's find field, closed
// with Escape before the field could see the key, or a dialog's field), is
// no longer drawn and would keep the keys from the list for good: the list
// takes the focus back.
bool browser_widget_focused(toolkit::ToolkitContext& ctx) {
  const std::optional<std::string> focused = ctx.focused_id();
  if (!focused || *focused == kFileListId) return false;
  if (*focused == kSearchId) return true;
  ctx.request_focus(kFileListId);
  return false;
}

// Files the actions asked to open: opened once the frame's actions are done,
// so none of them runs on an archive half opened.
class DeferredOpenHost final : public BrowserHost {
 public:
  explicit DeferredOpenHost(BrowserHost& inner) : inner_(inner) {}
  void play_sound(BrowserSound sound) override { inner_.play_sound(sound); }
  void copy_text(std::string_view text) override { inner_.copy_text(text); }
  void close_window() override { inner_.close_window(); }
  void update_ui_scale(bool large) override { inner_.update_ui_scale(large); }
  ChooserAnswer choose_file(std::string_view title, std::string_view filter, std::string_view extension) override {
    return inner_.choose_file(title, filter, extension);
  }
  void open_file_in_window(const std::string& path) override { opened.push_back(path); }
  std::optional<std::string> find_archiver_program() override { return inner_.find_archiver_program(); }
  std::expected<void, std::string> start_program(const ProgramStart& start) override {
    return inner_.start_program(start);
  }
  void open_with_desktop(std::string_view path) override { inner_.open_with_desktop(path); }
  std::vector<std::string> opened;

 private:
  BrowserHost& inner_;
};

}  // namespace

void WindowBrowserHost::play_sound(BrowserSound sound) { host_.play_sound(static_cast<UiSound>(sound)); }

ChooserAnswer WindowBrowserHost::choose_file(std::string_view title, std::string_view filter_name,
                                           std::string_view extension) {
  // SIGTERM while the chooser is open ends the wait, and then the window.
  PortalFileChooser chooser(
      modal_chooser_options(ChooserParent{ctx_.x11_window_id()}, [this] { return ctx_.quit_requested(); }));
  const OpenFileRequest request{std::string(title), {},
                                ChooserFilter{std::string(filter_name), {fmt::format("*.{}", extension)}}, false, {}};
  return first_chosen(chooser.open_file(request));
}

void WindowBrowserHost::open_file_in_window(const std::string& path) {
  quobra::open_file_in_window(app_, host_, path, std::nullopt);
}

std::optional<std::string> WindowBrowserHost::find_archiver_program() { return find_archiver_beside_program(); }

std::expected<void, std::string> WindowBrowserHost::start_program(const ProgramStart& start) {
  return start_detached_program(start);
}

bool browser_is_shown(const ExtractorApp& app) { return app.view.has_value() && !batch_extracts_by_itself(app); }

toolkit::Rect window_screen_rect(toolkit::ToolkitContext& ctx, ScaleMemo& memo, toolkit::Vec2 fallback_size) {
  const std::optional<toolkit::Rect> outer = ctx.outer_rect();
  std::optional<SizePoints> window_size;
  if (outer && !outer->is_empty()) window_size = SizePoints{outer->width(), outer->height()};
  const SizePoints size = frame_layout_size(memo, window_size, {fallback_size.x, fallback_size.y});
  return browser_screen_rect({{0, 0}, {size.width, size.height}}, ctx.is_maximised());
}

void fit_window_to_screen(ExtractorApp& app, toolkit::ToolkitContext& ctx) {
  update_ui_scale(app.sent_scale, ctx, browser_is_shown(app));
}

void show_browser_frame(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                        const toolkit::Rect& screen, std::vector<BrowserAction>& actions) {
  if (!browser_is_shown(app)) {
    app.context_menu.reset();
    return;
  }
  WindowBrowserHost browser_host(app, host, ctx);
  const auto conditions_now = [&app] {
    KeyboardConditions conditions;
    conditions.job_running = app.job.has_value();
    conditions.viewer_open = std::holds_alternative<ViewerModal>(app.modal);
    conditions.dialog_open = !std::holds_alternative<NoModal>(app.modal);
    conditions.context_menu_open = app.context_menu.has_value();
    conditions.language_menu_open = app.language_menu_open;
    conditions.archive_open = app.view.has_value();
    return conditions;
  };
  const KeyFrame keys = key_frame_of(ctx.key_presses());
  // Ctrl+F focuses the search in the frame it came with, before the field is
  // drawn, so that what is typed right after it in the same frame reaches
  // the field instead of being lost.
  const bool search_focused_now = keyboard_step(conditions_now()) == KeyboardStep::Browser && keys.with_command &&
                                  keys.pressed_key(toolkit::Key::F);
  if (search_focused_now) app.focus_search = true;
  BrowserScreenInput input;
  input.busy = app.job.has_value();
  input.dialog_open = !std::holds_alternative<NoModal>(app.modal);
  input.context_menu_open = app.context_menu.has_value();
  input.maximised = ctx.is_maximised();
  input.language_menu_open = app.language_menu_open;
  input.skin_menu_open = app.skin_menu.open;
  input.focus_search = app.focus_search;
  // Only an archive whose listing carries cover bytes gets the tile, so an
  // archive without one never shows a placeholder while its file is looked at.
  if (app.view->listing.cover && !app.view->listing.cover->empty())
    input.cover = app.cover_cache.load(ctx, app.view->archive_path);
  const bool interactive = !input.busy && !input.dialog_open && !input.context_menu_open && !input.language_menu_open;
  const BrowserScreenRequests requests =
      show_archive_browser(ctx, painter, browser_host, *app.view, input, screen, actions);
  app.focus_search = input.focus_search;
  if (requests.close_window) host.close_window();
  if (requests.toggle_language_menu) app.language_menu_open = !app.language_menu_open;
  if (requests.toggle_skin_menu) {
    toggle_skin_dialog(app.skin_menu);
    app.language_menu_open = false;
  }
  if (requests.open_about && interactive) {
    host.play_sound(UiSound::Pop);
    app.modal = AboutModal{};
  }
  if (requests.open_cover && interactive) {
    host.play_sound(UiSound::Pop);
    app.modal = CoverModal{};
  }

  // The keyboard step, or only the context menu.
  KeyRequests key_requests;
  switch (keyboard_step(conditions_now())) {
    case KeyboardStep::Browser:
      // The list's own focus leaves the keys to the browser; the search
      // field keeps them.
      handle_browser_keys(*app.view, keys, browser_widget_focused(ctx), actions, key_requests);
      break;
    case KeyboardStep::Viewer:
      handle_viewer_keys(keys, ctx.input().modifiers.command(), key_requests);
      break;
    case KeyboardStep::None:
      break;
  }
  if (key_requests.focus_search && !search_focused_now) app.focus_search = true;
  if (key_requests.focus_file_list) ctx.request_focus(kFileListId);
  if (key_requests.find_request) app.find_request = true;
  if (key_requests.close_viewer) app.modal = NoModal{};

  // The viewer is the one dialog the browser draws: a card over the screen
  // on a layer of its own, whose first area blocks everything beneath.
  if (auto* viewer = std::get_if<ViewerModal>(&app.modal); viewer && viewer->state) {
    toolkit::Painter& layer = ctx.begin_foreground("viewer");
    (void)ctx.interact("viewer-block", screen, toolkit::Sense::Click);
    ViewerWindowMemory memory{app.viewer_scroll_x};
    const bool close = show_file_viewer(ctx, layer, screen, *viewer->state, app.find_request, app.job.has_value(),
                                        memory, actions);
    ctx.end_foreground();
    app.viewer_scroll_x = memory.horizontal_offset;
    app.find_request = false;
    if (close) app.modal = NoModal{};
  }

  if (app.context_menu) {
    if (show_context_menu(ctx, painter, browser_host, app, screen, ctx.escape_pressed(), actions))
      app.context_menu.reset();
  }
}

void execute_browser_frame_actions(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx,
                                   std::vector<BrowserAction>& actions) {
  if (actions.empty()) return;
  WindowBrowserHost window_host(app, host, ctx);
  DeferredOpenHost deferred(window_host);
  execute_actions(app, deferred, actions);
  for (const std::string& path : deferred.opened) quobra::open_file_in_window(app, host, path, std::nullopt);
}

}  // namespace quobra
