#pragma once
// The extractor window's screen while no archive is shown and the window is
// not a self-extractor: the program's name, a round drop zone that invites a
// drop or a choice, the progress of the running job (an opening, or one
// archive of a file-manager batch) with Cancel, the last opening error, the
// two newest recent archives, the header buttons and the language button.
//
// The screen keeps no state of its own: it reads and changes the window's
// (`started`, `job`, `shown_progress`, `open_error`, `language_menu_open`,
// `skin_menu`, `modal`) and the shared cancel flag. It opens a recent archive
// itself; the archive chooser and the switch to the archiver go to the frame
// as actions, carried out after everything is drawn. Window thread, inside
// the frame.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "oxtel/state/browser_actions.h"
#include "oxtel/state/extractor_app.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// How the drop zone looks this frame. Files dragged over the window (or the
// QUOBRA_GUI_HOVER switch) make it active and ask the user to let go; the
// pointer merely resting on it only lights it up.
struct DropZoneLook {
  bool active = false;
  bool invites_release = false;
  friend bool operator==(const DropZoneLook&, const DropZoneLook&) = default;
};
DropZoneLook drop_zone_look(bool files_hovering, bool hover_switch, bool pointer_over_zone);

// The error line under the chooser: the message's first line (a carriage
// return before its line feed dropped), at most 80 characters, never cut
// inside a character, with control characters made harmless.
std::string opening_error_line(std::string_view message);
inline constexpr std::size_t kOpeningErrorCharacters = 80;

// The recent archives the screen lists: the two newest that still exist.
std::vector<std::string> start_screen_recent_archives();
inline constexpr std::size_t kRecentRowsShown = 2;

// Fixed places, in points from the screen's top edge: the drop zone's
// centre and the first text line under it.
inline constexpr float kDropZoneCentreY = 208;
inline constexpr float kFirstLineY = kDropZoneCentreY + 126;

// Draws the screen into `screen` and acts on what the user did: About opens
// its dialog, Cancel or Escape sets the cancel flag, a recent row opens its
// archive; the chooser and the switch are appended to `actions`.
void show_start_screen(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                       const toolkit::Rect& screen, std::vector<BrowserAction>& actions);

}  // namespace quobra
