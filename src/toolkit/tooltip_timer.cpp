/*
 * Times how long one area stays hovered: frame_started restarts the clock when the hovered id
 * changes, and remaining counts down from that moment.
 */
#include "toolkit/tooltip_timer.h"

#include <algorithm>
#include <cmath>

namespace quobra::toolkit {

void TooltipTimer::frame_started(const std::optional<std::string>& hovered_id, bool button_down, double now) {
  if (hovered_id != hovered_) {
    hovered_ = hovered_id;
    since_ = now;
    pressed_ = false;
  }
  if (button_down) pressed_ = true;
}

std::optional<double> TooltipTimer::remaining(std::string_view id, double now, double delay) const {
  if (!hovered_ || *hovered_ != id || pressed_) return std::nullopt;
  // A NaN, infinite or negative delay counts as zero.
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  return std::max(0.0, since_ + delay - now);
}

}  // namespace quobra::toolkit
