#pragma once
// The pointer's buttons, frame by frame. The window hands over the pointer
// events that came between two frames and takes one frame's PointerInput at
// a time: each press, each release and the motion that turns a press into a
// drag gets a frame of its own (steps_pending says when another frame is
// owed), so two quick clicks are never merged into one frame however fast
// they come.
//
// A press becomes a drag once the held pointer has moved more than
// kDragThreshold from where it went down; a press and release short of that
// is a click. A click whose press comes within kDoubleClickSeconds of the
// previous click's press, and within kDragThreshold of where it went down,
// is a double click: reported in the frame of its release, together with
// the click itself. A third click starts over.
//
// Positions in points, times in seconds on any steady clock. Plain state of
// the window thread.

#include <cstdint>
#include <deque>
#include <optional>

#include "toolkit/geometry.h"
#include "toolkit/interaction_areas.h"

namespace quobra::toolkit {

inline constexpr float kDragThreshold = 6;
inline constexpr double kDoubleClickSeconds = 0.3;

enum class PointerButton : std::uint8_t { Primary, Secondary };

class PointerGestures {
 public:
  void moved(Vec2 position);
  // The pointer left the window.
  void left();
  void pressed(PointerButton button, Vec2 position, double time);
  void released(PointerButton button, Vec2 position, double time);
  // The window manager took the drag over: the primary button counts as up
  // from now on, and no release of it makes a click.
  void system_took_pointer();
  // Points changed size (a new zoom or screen scale): every position kept
  // is multiplied by the factor, so the pointer stays where it is.
  void rescale(float factor);

  // The next frame's pointer: up to and including the first step still
  // waiting, or where the pointer is now when none waits. The wheel is left
  // at zero for the caller.
  PointerInput take_frame();
  bool steps_pending() const { return !steps_.empty(); }
  // The buttons as the frames have seen them so far.
  bool secondary_down() const { return secondary_down_; }
  // The primary button as the events left it, ahead of the frames.
  bool primary_held() const { return queued_primary_down_; }

 private:
  enum class StepKind : std::uint8_t { Press, Release, DragMove };
  struct Step {
    StepKind kind;
    PointerButton button;
    Vec2 position;
    double time;
  };
  struct Click {
    Vec2 at;
    double time;
  };

  // What the events said, ahead of the frames.
  std::deque<Step> steps_;
  std::optional<Vec2> latest_;
  bool queued_primary_down_ = false, queued_drag_ = false;
  Vec2 queued_press_at_;

  // What the frames have seen so far.
  std::optional<Vec2> position_;
  bool primary_down_ = false, secondary_down_ = false, dragged_ = false;
  Vec2 press_at_;
  double press_time_ = 0;
  std::optional<Click> last_click_;
};

}  // namespace quobra::toolkit
