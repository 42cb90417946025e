#include "oxtel/extractor_gui.h"

#include <memory>

#include "desktop/portal_file_chooser.h"
#include "i18n/translate.h"
#include "oxtel/app/extractor_icon.h"
#include "oxtel/app/extractor_window.h"
#include "oxtel/model/desktop_processes.h"
#include "oxtel/state/extraction_start.h"
#include "oxtel/state/extractor_launch.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "textshape/embedded_fonts.h"
#include "toolkit/window.h"
#include "window_kit/window_fonts.h"

namespace quobra {

namespace {

// The window's side of AppHost: sounds, the desktop opener, the job bodies.
class WindowHost final : public AppHost {
 public:
  void play_sound(UiSound sound) override { play_ui_sound(sound); }
  void close_window() override { close_requested = true; }
  // The frame sends the size its screen needs (fit_window_to_screen).
  void update_ui_scale(ExtractorApp& app, bool large) override { app.scale.large = large; }
  void open_with_desktop(std::string_view path) override { open_path_with_desktop(path); }
  std::move_only_function<JobMsg()> listing_body(ListJob job) override {
    return [job = std::move(job)]() mutable { return run_list_job(std::move(job)); };
  }
  void start_extraction(ExtractorApp& app, ExtractPrefs prefs) override {
    quobra::start_extraction(app, *this, std::move(prefs));
  }

  ChooserAnswer choose_folder(std::string_view title) override { return choose_folder_in(title, {}); }
  ChooserAnswer choose_folder_in(std::string_view title, const std::string& start) override {
    // SIGTERM while the chooser is open ends the wait, and then the window.
    PortalFileChooser chooser(modal_chooser_options(ChooserParent{window ? window->x11_window_id() : 0},
                                                    [this] { return window != nullptr && window->quit_requested(); }));
    return first_chosen(chooser.open_folder({std::string(title), {}, start}));
  }

  bool close_requested = false;
  toolkit::ToolkitContext* window = nullptr;  // once it is open

};

class ExtractorWindowApp final : public toolkit::WindowApp {
 public:
  ExtractorWindowApp(std::unique_ptr<ExtractorApp> app, WindowHost& host, const LaunchSwitches& switches)
      : app_(std::move(app)), host_(host) {
    settings_.skin_fixed = switches.skin_fixed;
    settings_.language_fixed = switches.language_fixed;
  }
  void update(toolkit::ToolkitContext& context, toolkit::Painter& painter) override {
    update_extractor_window(*app_, host_, settings_, context, painter);
  }
  void on_exit() override { exit_extractor_app(*app_); }

 private:
  std::unique_ptr<ExtractorApp> app_;
  WindowHost& host_;
  SharedSettingsFollower settings_;
};

// The window's faces, each system font at the end of every family, and the
// viewer's own.
void install_fonts(toolkit::FontSet& fonts, const std::vector<SystemFont>& system_fonts) {
  const auto installed = install_window_fonts(fonts, system_fonts);
  // The viewer's text and hexadecimal dump need a face whose digits and
  // letters are all one width; a search or a folder typed in Hindi is drawn
  // character by character from the faces behind it.
  (void)fonts.add_face("mono", jetbrains_mono_font());
  fonts.set_family("mono", window_family({"mono", "ui-light"}, installed.value_or(InstalledWindowFonts{})));
}

}  // namespace

std::expected<void, std::string> run_extractor_gui(GuiStart start) {
  // The window class the desktop groups the window by; set before any
  // thread starts, since the environment is not safe to change later.
  ::setenv("SDL_VIDEO_X11_WMCLASS", "Oxtel", 1);
  CURRENT_LANGUAGE = choose_language();
  // The Chinese face unpacks beside the window's own start.
  start_unpacking_fonts();
  start_ui_sounds();
  skin::ensure_skins_loaded();

  toolkit::WindowOptions options;
  options.title = window_title(start.sfx_program);
  options.inner_size = {500, 560};
  options.icon = make_extractor_icon();

  WindowHost host;
  const LaunchSwitches switches = read_launch_switches();
  // The system fonts are read from their files while the window shows them.
  const std::vector<SystemFont> system_fonts = find_system_fonts();
  options.after_frame = [&host](const toolkit::FrameReport& report) {
    if (host.close_requested) report.close();
  };
  return toolkit::run_window(options, [&](toolkit::ToolkitContext& context) -> std::unique_ptr<toolkit::WindowApp> {
    install_fonts(context.font_set(), system_fonts);
    host.window = &context;
    return std::make_unique<ExtractorWindowApp>(create_extractor_app(context, std::move(start), host), host,
                                                switches);
  });
}

}  // namespace quobra
