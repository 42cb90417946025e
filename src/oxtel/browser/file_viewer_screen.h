#pragma once
// The file viewer dialog: its card over the screen, tool bar (Notepad, copy,
// wrap, text or hexadecimal), title and size line, find field with previous,
// next and the counter, and the text frame with numbered rows or the
// hexadecimal dump, of which only the visible rows are laid out. Window
// thread, inside the frame.

#include <vector>

#include "oxtel/state/browser_actions.h"
#include "oxtel/viewer/text_viewer.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// What the viewer keeps for the window rather than for one viewer: the
// horizontal offset of the unwrapped text, the same for every viewer shown.
struct ViewerWindowMemory {
  float horizontal_offset = 0;
};

// Draws the viewer for this frame on `screen` and handles its input; may
// append one OpenInNotepad. `focus_find` gives the find field the keyboard
// (Ctrl+F); `job_running` disables Notepad. True when the close button was
// clicked: the caller then drops the dialog.
bool show_file_viewer(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& screen,
                      ViewerState& state, bool focus_find, bool job_running, ViewerWindowMemory& memory,
                      std::vector<BrowserAction>& actions);

}  // namespace quobra
