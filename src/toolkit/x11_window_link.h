#pragma once
// What the window does on X11 itself, since SDL 2 has no call for it:
// handing a move or resize of the decoration-less window to the window
// manager (_NET_WM_MOVERESIZE, sent while the button that started the drag
// is still down), and following drags of files over the window from the
// XDND messages SDL passes on as system events: SDL answers the source and
// delivers the drop; this reads the dragged paths early, on a window of its
// own so that SDL never takes that answer for a drop.
//
// Window thread only; lives inside the SDL window it was made for.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/frame_input.h"
#include "toolkit/window_commands.h"

struct SDL_Window;
union SDL_Event;
struct _XDisplay;
union _XEvent;

namespace quobra::toolkit {

class X11WindowLink {
 public:
  // Nothing when the window is not an X11 window.
  static std::unique_ptr<X11WindowLink> attach(SDL_Window* window);
  // Makes the process's X error handler one that lets go the errors that
  // cost nothing (an event for a window that has gone, a refused frame put)
  // and passes every other to the handlers it replaced; puts it back in
  // force when another has replaced it since. Needs no display: called
  // before SDL starts, so that the handler SDL puts back when it quits is
  // this one, and again after every step that may install another.
  static void keep_lost_windows_harmless();
  ~X11WindowLink();
  X11WindowLink(const X11WindowLink&) = delete;
  X11WindowLink& operator=(const X11WindowLink&) = delete;

  // The window's own X11 id.
  std::uint64_t window_id() const { return window_; }
  // The pointer has moved (DX, DY) pixels since the press that began the
  // move: the manager is given the press point, so the spot that was
  // grabbed catches up with the pointer at its first motion.
  void start_move(int dx = 0, int dy = 0);
  void start_resize(ResizeDirection direction);
  // The window's inner top-left on the screen and the frame the window
  // manager put around it (_NET_FRAME_EXTENTS; zero without one), in pixels.
  struct Placement {
    int x = 0, y = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
  };
  std::optional<Placement> placement() const;
  // Whether the window manager lists the window as maximised in both directions.
  std::optional<bool> maximised_state() const;

  // The window has gone from outside: another program destroyed it, or the
  // connection to the display went with it. The loop then ends the window
  // as its close button does; what still names the window meanwhile costs
  // nothing.
  bool lost() const;

  // Follows one SDL system event; true when the drag state changed.
  bool handle_system_event(const SDL_Event& event);
  // Files over the window now (pointer position in window pixels), if a drag of files is on.
  struct Hover {
    std::vector<std::string> paths;
    int x = 0, y = 0;
  };
  std::optional<Hover> hover() const;
  // The X server's time, in seconds, of the button event SDL is about to
  // deliver (it comes right after its system event), once. SDL stamps
  // events when it reads them, which a long frame delays; the server's
  // stamp is when the user pressed, so double clicks are timed on it.
  std::optional<double> take_button_time() { return std::exchange(button_time_, std::nullopt); }

 private:
  // X11's ids (Window, Atom) are unsigned long; Xlib's own header stays out
  // of this one, its macros clash with ordinary names.
  using XId = unsigned long;
  X11WindowLink(_XDisplay* display, XId window);
  bool handle(const _XEvent& event);
  void send_move_resize(long action, int dx = 0, int dy = 0);
  _XDisplay* display_;
  XId window_;
  XId helper_ = 0;
  XId xdnd_enter_, xdnd_position_, xdnd_leave_, xdnd_drop_, xdnd_selection_, xdnd_type_list_, uri_list_,
      hover_property_, move_resize_, wm_state_, state_max_h_, state_max_v_, frame_extents_;
  bool dragging_ = false;
  bool offers_files_ = false;
  bool asked_ = false;
  bool positioned_ = false;
  bool destroyed_ = false;
  XId source_ = 0;
  Hover hover_;
  std::optional<double> button_time_;
};

}  // namespace quobra::toolkit
