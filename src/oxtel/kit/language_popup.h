#pragma once
// The interface language: the button that shows the current one by its flag
// and own name, the popup that lists all ten, and the restart that brings the
// window back in the chosen language. Choosing does not relabel the window in
// place: the choice is saved in the shared settings and the extractor starts
// anew, on the archive that was open. Window thread.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/translate.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The languages by their own names, never translated, by LanguageIndex.
inline constexpr std::array<std::string_view, 10> kLanguageOwnNames{
    "English", "中文", "हिन्दी", "Español", "العربية", "Français", "বাংলা", "Português", "Русский", "Bahasa Indonesia"};

// The button in the caller's rectangle; true when clicked while active (the
// caller then flips the menu's open flag). Inactive while a job runs: dimmed,
// silent and inert.
bool paint_language_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rect,
                           bool menu_open, bool inactive);

// The popup's panel: 216 × 344, from the screen's bottom-left corner 16 and
// 48 points in on the start screen, 12 and 55 in the browser.
toolkit::Rect language_popup_panel(const toolkit::Rect& screen, bool start_screen);
// Row i (0 … 9) of the panel, 30 points high.
toolkit::Rect language_popup_row(const toolkit::Rect& panel, int i);

struct LanguagePopupFrame {
  bool close = false;                  // a click outside, Escape or a row: clear the open flag
  std::optional<LanguageIndex> chosen;  // another language than the current: restart in it
};

// Draws the popup in a layer of its own over the screen, which it blocks.
LanguagePopupFrame show_language_popup(toolkit::ToolkitContext& ctx, const toolkit::Rect& screen, bool start_screen);

// Starts a program with these arguments (their bytes unchanged), the
// environment every child gets and the standard streams inherited, without
// waiting; the system's reason when it cannot.
using ProgramStarter =
    std::function<std::expected<void, std::string>(const std::string& program, const std::vector<std::string>& args)>;
// The starter of this build.
ProgramStarter default_program_starter();

// The restart's argument list: the open archive's path exactly as its bytes
// are (a name that is not UTF-8 must still open), or none on the start screen.
// A relative path that begins with "-" is passed as "./-…" so that it names
// the same file and never reads as an option.
std::vector<std::string> restart_arguments(const std::optional<std::string>& archive_path);

// Saves `language` as the setting, starts the running program again (on the
// archive when one is open) and asks the window to close, also when the
// start fails: the language is saved and the user starts the extractor
// again. The start's error, when there was one, for the caller to log.
std::optional<std::string> restart_in_language(toolkit::ToolkitContext& ctx, LanguageIndex language,
                                               const std::optional<std::string>& archive_path,
                                               const ProgramStarter& start = default_program_starter());

}  // namespace quobra
