#pragma once
// Interaction areas keyed by text ids. A screen registers each area every
// frame; hover goes to the last area registered over the pointer in the
// previous frame (so a backdrop or drag band registered after the widgets
// under it takes the pointer), and a click to the hovered area when the
// primary button completes a click this frame.
//
// Plain state of the window thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/geometry.h"

namespace quobra::toolkit {

enum class Sense : std::uint8_t { Click = 1, Drag = 2, ClickAndDrag = 3 };

// The primary button and the pointer as one frame saw them.
struct PointerInput {
  std::optional<Vec2> position;  // none: outside the window
  bool primary_down = false;
  bool primary_pressed = false;        // went down this frame
  bool primary_click = false;          // a press and release without a drag completed this frame
  bool primary_double_click = false;
  std::optional<Vec2> press_origin;    // where the button went down, while it is down
};

struct Response {
  Rect rect;
  bool hovered = false;
  bool clicked = false;         // a completed primary click on this area
  bool double_clicked = false;
  bool drag_started = false;    // the button went down on this area this frame (drag sense)
};

class InteractionAreas {
 public:
  void frame_started(const PointerInput& input);
  Response interact(std::string_view id, const Rect& rect, Sense sense);
  // The id that takes the pointer this frame, judged from the previous frame's areas.
  std::optional<std::string> hovered_id() const { return hovered_; }

 private:
  struct Area {
    std::string id;
    Rect rect;
    Sense sense;
  };
  PointerInput input_;
  std::vector<Area> previous_, current_;
  std::optional<std::string> hovered_;
};

}  // namespace quobra::toolkit
