#pragma once
// The archiver's main screen: its own frame and title bar (the window has no
// system decorations), the top-bar buttons, the title, and the footer row
// with the language button and the link icons. It keeps no state between
// frames: everything it shows is read from the ArchiverApp, the skin and the
// sounds switch.

#include <array>
#include <string_view>

#include "archiver/archiver_window_port.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct ArchiverApp;

struct MainScreenFrame {
  ArchiverApp& app;
  toolkit::ToolkitContext& ctx;
  bool files_hovering = false;
  float clock = 0;
  bool real_drag = false;       // the window reports files dragged over it
  double time_step = 0;         // input time since the previous frame
  bool escape_pressed = false;  // this frame
  bool any_click = false;       // a completed click of any pointer button this frame
  // Filled by the screen: the whole area it drew in, its window rectangle W,
  // and the band at its top that moves the window under the top-bar buttons.
  toolkit::Rect full_rect{{1e30f, 1e30f}, {-1e30f, -1e30f}};
  toolkit::Rect window_rect{{1e30f, 1e30f}, {-1e30f, -1e30f}};
  toolkit::Rect top_band{{1e30f, 1e30f}, {-1e30f, -1e30f}};
};

void draw_main_window(MainScreenFrame& frame, toolkit::Painter& painter, ArchiverWindowPort& window);

// The own-language name of each interface language, by language number.
inline constexpr std::array<std::string_view, 10> kLanguageNames{
    "English", "中文", "हिन्दी", "Español", "العربية", "Français", "বাংলা", "Português", "Русский", "Bahasa Indonesia"};

// The centres of the top-bar buttons, slot 0 (close) at the right.
toolkit::Vec2 top_bar_button_centre(const toolkit::Rect& window_rect, int slot);

}  // namespace quobra
