#pragma once
// When a hover tooltip may show: once the pointer has rested on the same
// area for the delay. A press of the button hides it until the pointer
// leaves that area.
//
// Plain state of the window thread.

#include <optional>
#include <string>
#include <string_view>

namespace quobra::toolkit {

// Seconds the pointer rests on an area before its tooltip shows.
inline constexpr double kTooltipDelaySeconds = 0.5;

class TooltipTimer {
 public:
  void frame_started(const std::optional<std::string>& hovered_id, bool button_down, double now);
  // Nothing when the area is not hovered (or its tooltip is hidden by a
  // press); otherwise the seconds left before it shows, 0 when it shows now.
  std::optional<double> remaining(std::string_view id, double now, double delay) const;

 private:
  std::optional<std::string> hovered_;
  double since_ = 0;
  bool pressed_ = false;
};

}  // namespace quobra::toolkit
