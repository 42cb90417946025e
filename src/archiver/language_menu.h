#pragma once
// The language menu over the main screen: ten rows of flags and own-language
// names above the language button. Choosing another language saves it and
// starts this program anew in it; this window closes only once the new one
// runs, so a failed start leaves the user a window and a reason.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct ArchiverApp;

// The menu panel M for the main screen's window rectangle W.
toolkit::Rect language_menu_panel(const toolkit::Rect& window_rect);
// Row i of the menu (0 … 9).
toolkit::Rect language_menu_row(const toolkit::Rect& panel, int i);

void paint_language_menu(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter);

// What a row click does for another language: saves it, starts `program`
// with no arguments and this process's environment, and asks the window to
// close. Nothing on success; "Cannot start {}: {}" (translated) when the
// program cannot be found or started, and the window stays open.
struct LanguageRestart {
  std::function<std::expected<std::string, std::string>()> program;  // path, or why it is unknown
  std::function<void()> close_window;
};
std::optional<std::string> restart_in_language(std::uint8_t language, const LanguageRestart& restart);

// The row click itself: the click sound, the menu closed, and for another
// language the restart; a failed restart fills the job slot.
void choose_language_row(ArchiverApp& app, std::uint8_t language, const LanguageRestart& restart);

}  // namespace quobra
