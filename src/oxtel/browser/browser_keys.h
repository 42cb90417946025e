#pragma once
// The extractor window's keyboard: which keys act in this frame (none while a
// job runs), the browser's keys as cursor moves, focus requests and
// BrowserActions, and the viewer's two keys. Keys are read once a frame,
// after the screen is drawn, from the frame's key presses, each press acting
// in turn; a modifier held on any press of the frame counts for all of them.
// Main thread only.

#include <cstdint>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/state/browser_actions.h"
#include "toolkit/keyboard.h"

namespace quobra {

// One frame's key presses (auto-repeats included) and their modifiers.
struct KeyFrame {
  std::vector<toolkit::Key> pressed;
  bool with_command = false;  // Ctrl on Linux
  bool with_shift = false;
  bool with_alt = false;
  bool pressed_key(toolkit::Key key) const;
};

// The frame's presses as the toolkit reports them.
KeyFrame key_frame_of(const std::vector<toolkit::KeyPress>& presses);

// Which keyboard step runs this frame.
enum class KeyboardStep : std::uint8_t { None, Viewer, Browser };
struct KeyboardConditions {
  bool job_running = false;
  bool viewer_open = false;
  bool dialog_open = false;  // any dialog, the viewer included
  bool context_menu_open = false;
  bool language_menu_open = false;
  bool skin_menu_open = false;
  bool archive_open = false;
};
KeyboardStep keyboard_step(const KeyboardConditions& conditions);

// What the keys ask of the window beyond the view and the action list.
struct KeyRequests {
  bool focus_search = false;     // the browser's search field, next frame
  bool focus_file_list = false;  // the list takes the keyboard focus
  bool find_request = false;     // the viewer's find field
  bool close_viewer = false;
};

// The browser's keys. `widget_focused`: a widget (the search field) holds
// the keyboard focus, and then only Escape and Down act.
void handle_browser_keys(ArchiveView& view, const KeyFrame& keys, bool widget_focused,
                         std::vector<BrowserAction>& actions, KeyRequests& requests);

// The viewer's keys: Escape closes it (also from its find field), Ctrl+F
// asks for its find field. `command_held` is the modifier state now.
void handle_viewer_keys(const KeyFrame& keys, bool command_held, KeyRequests& requests);

}  // namespace quobra
