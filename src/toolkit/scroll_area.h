#pragma once
// Vertical scroll areas: a view onto content taller than its rectangle, with
// a 14-point bar at the right edge whose thumb can be dragged, a click on the
// track moving a page, and the wheel scrolling the topmost area under the
// pointer that can still move its way: an area at its end, or with nothing
// to scroll, passes the wheel on to the area of its layer it lies in. The
// offset of each area is kept by id between frames and dropped when a frame
// passes without the area.
//
// Plain state of the window thread; both contexts use it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/interaction_areas.h"
#include "toolkit/painter.h"
#include "toolkit/visuals.h"

namespace quobra::toolkit {

inline constexpr float kScrollBarWidth = 14;
inline constexpr float kMinScrollThumbLength = 20;
// Points one notch of the wheel scrolls.
inline constexpr float kWheelStepPoints = 40;

// What the caller draws with: the content moved up by offset, clipped to viewport.
struct ScrollView {
  float offset = 0;
  Rect viewport;          // the area less the bar, when the bar shows
  bool bar_shown = false;
};

struct ScrollBarGeometry {
  Rect track;
  Rect thumb;
  float max_offset = 0;
};

// The largest offset that still fills the view; 0 when everything fits.
float max_scroll_offset(float view_height, float content_height);
float clamp_scroll_offset(float offset, float view_height, float content_height);
// The bar of an area with the given content height at an offset.
ScrollBarGeometry scroll_bar_geometry(const Rect& area, float content_height, float offset);
// The offset that puts the thumb's top edge at y (clamped).
float offset_for_thumb_top(const ScrollBarGeometry& bar, float thumb_top);

class ScrollAreas {
 public:
  void frame_started(const PointerInput& input);
  ScrollView show(std::string_view id, const Rect& area, float content_height, Painter& painter,
                  InteractionAreas& areas, const Visuals& visuals);
  void scroll_to(std::string_view id, float offset);
  std::optional<float> offset(std::string_view id) const;

 private:
  struct State {
    float offset = 0;
    std::optional<float> grab;  // pointer y less thumb top while the thumb is dragged
    bool seen = false;
  };
  struct Seen {
    std::string id;
    Rect area;
    int layer = 0;
    float offset = 0;
    float max_offset = 0;
  };
  PointerInput input_;
  std::unordered_map<std::string, State> states_;
  std::vector<Seen> previous_, current_;
  std::optional<std::string> wheel_target_;
};

}  // namespace quobra::toolkit
