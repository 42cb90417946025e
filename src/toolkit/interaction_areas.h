#pragma once
// Interaction areas keyed by text ids. A screen registers each area every
// frame; hover goes to the last area registered over the pointer in the
// previous frame (so a backdrop or drag band registered after the widgets
// under it takes the pointer), and a click to the hovered area when the
// primary button completes a click this frame. A drag belongs to the area
// the button went down on, wherever the pointer is when it begins. Areas of a foreground layer
// take the pointer before every area of the layers under it, whatever the
// order of registration; the focused area counts Enter or Space as a click.
//
// Plain state of the window thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/geometry.h"

namespace quobra::toolkit {

// Hover: the area takes the pointer but answers no click, key activation or
// drag (a widget shown disabled).
enum class Sense : std::uint8_t { Hover = 0, Click = 1, Drag = 2, ClickAndDrag = 3 };

// An area as a frame registered it.
struct RegisteredArea {
  std::string id;
  Rect rect;
  Sense sense = Sense::Click;
  int layer = 0;
};

// The area that takes the pointer at this point: the topmost layer first,
// within a layer the last area registered; none when no area holds it.
const RegisteredArea* topmost_area_at(std::span<const RegisteredArea> areas, Vec2 point);

// The primary button and the pointer as one frame saw them.
struct PointerInput {
  std::optional<Vec2> position;  // none: outside the window
  bool primary_down = false;
  bool primary_pressed = false;        // went down this frame
  bool primary_drag_began = false;     // the held pointer moved past the drag threshold this frame
  bool primary_click = false;          // a press and release without a drag completed this frame
  bool primary_double_click = false;   // this frame's click is the second of a double click
  std::optional<Vec2> press_origin;    // where the button went down, while it is down
  bool secondary_click = false;        // the secondary (right) button was released this frame
  Vec2 wheel;                          // scrolled this frame, points; positive y shows earlier content,
                                       // positive x what lies further right
};

struct Response {
  Rect rect;
  bool hovered = false;
  bool clicked = false;         // a completed primary click on this area
  bool double_clicked = false;  // comes with clicked, in the frame of the second click
  bool pressed = false;         // the primary button went down on this area this frame
  // The press on this area became a drag this frame (drag sense); the
  // pointer may have left the area by then.
  bool drag_started = false;
  bool secondary_clicked = false;
};

class InteractionAreas {
 public:
  void frame_started(const PointerInput& input);
  // The focused area, which is clicked by a keyboard activation this frame.
  void set_keyboard_activation(std::optional<std::string> id) { activated_ = std::move(id); }
  // Areas registered from now on belong to this layer: 0 the main screen,
  // higher numbers the foreground layers above it.
  void set_layer(int layer) { layer_ = layer; }
  int layer() const { return layer_; }
  Response interact(std::string_view id, const Rect& rect, Sense sense);
  // The id that takes the pointer this frame, judged from the previous frame's areas.
  std::optional<std::string> hovered_id() const { return hovered_; }
  // The areas registered so far this frame, in order.
  std::span<const RegisteredArea> registered() const { return current_; }

 private:
  PointerInput input_;
  std::optional<std::string> activated_;
  int layer_ = 0;
  std::vector<RegisteredArea> previous_, current_;
  std::optional<std::string> hovered_;
  // The drag-sensing area the held button went down on.
  std::optional<std::string> pressed_id_;
};

}  // namespace quobra::toolkit
