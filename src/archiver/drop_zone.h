#pragma once
// The centre of the main screen while no compression runs: a round target
// that glows under the pointer or a drag, a turning ring of dashes, an arrow
// sinking into a tray, what to do, two links to the desktop's choosers, and
// under them the first line of the last failure (or the note that settings
// cannot be saved, or the one for raised rights). A click on the target opens
// a small menu with the same choices. While a file manager's request waits
// for a place (no save dialog could be shown), the zone asks where its
// archive goes instead: beside the files or in the destination folder.
// What a chooser returns is handed on like a drop: one native archive opens
// the Extract dialog, anything else is compressed.
//
// Window thread; a chooser blocks it until it closes, a running job goes on.

#include <string>
#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct ArchiverApp;

struct DropZoneInput {
  float cx = 0, cy = 0;
  float clock = 0;              // seconds since the window opened
  bool files_hovering = false;  // a drag over the window, or QUOBRA_GUI_HOVER
  bool real_drag = false;       // the toolkit reports hovered files
  bool escape_pressed = false;
  bool any_click = false;       // a completed click of any pointer button this frame
};

// The first line of a failure (up to a line feed, a carriage return before
// it dropped), cut to its first 70 characters, never inside a UTF-8 sequence.
std::string failure_first_line(std::string_view message);

void draw_drop_zone(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                    const DropZoneInput& input);

}  // namespace quobra
