/*
 * Turns a stream of pointer events into one PointerInput per frame. The event methods append
 * presses, releases and the first motion past the threshold to steps_, and keep the queued_ fields
 * ahead of the frames. take_frame removes at most one step and judges clicks, drags and double
 * clicks on fields of its own, so events that arrive early never disturb the frame being built.
 */
#include "toolkit/pointer_gestures.h"

namespace quobra::toolkit {
namespace {

// Squared lengths are compared, and exactly 6 points is not yet a drag: (3, 4) gives 25 against
// 36, (4, 5) gives 41.
bool beyond_threshold(Vec2 a, Vec2 b) {
  const Vec2 d = a - b;
  return d.x * d.x + d.y * d.y > kDragThreshold * kDragThreshold;
}

}  // namespace

void PointerGestures::moved(Vec2 position) {
  latest_ = position;
  // The motion that makes the press a drag is seen while the button is
  // still down, even when the release follows before the next frame.
  if (queued_primary_down_ && !queued_drag_ && beyond_threshold(position, queued_press_at_)) {
    queued_drag_ = true;
    // The time stays 0 because take_frame reads it from primary presses alone.
    steps_.push_back({StepKind::DragMove, PointerButton::Primary, position, 0});
  }
}

void PointerGestures::left() { latest_.reset(); }

void PointerGestures::pressed(PointerButton button, Vec2 position, double time) {
  latest_ = position;
  steps_.push_back({StepKind::Press, button, position, time});
  if (button != PointerButton::Primary) return;
  queued_primary_down_ = true;
  queued_drag_ = false;
  queued_press_at_ = position;
}

void PointerGestures::released(PointerButton button, Vec2 position, double time) {
  latest_ = position;
  steps_.push_back({StepKind::Release, button, position, time});
  if (button == PointerButton::Primary) queued_primary_down_ = false;
}

void PointerGestures::system_took_pointer() {
  primary_down_ = queued_primary_down_ = false;
  last_click_.reset();
}

void PointerGestures::rescale(float factor) {
  // Everything is scaled together: a press left at 100 while the pointer went to 50 would look
  // like a drag.
  for (Step& step : steps_) step.position = step.position * factor;
  if (latest_) latest_ = *latest_ * factor;
  if (position_) position_ = *position_ * factor;
  queued_press_at_ = queued_press_at_ * factor;
  press_at_ = press_at_ * factor;
  if (last_click_) last_click_->at = last_click_->at * factor;
}

PointerInput PointerGestures::take_frame() {
  std::optional<Step> step;
  if (!steps_.empty()) {
    step = steps_.front();
    steps_.pop_front();
    position_ = step->position;
  } else {
    position_ = latest_;
  }
  PointerInput in;
  const auto is = [&](StepKind kind, PointerButton button) {
    return step && step->kind == kind && step->button == button;
  };
  if (is(StepKind::Press, PointerButton::Primary)) {
    primary_down_ = true;
    dragged_ = false;
    press_at_ = step->position;
    press_time_ = step->time;
    in.primary_pressed = true;
  }
  if (is(StepKind::Press, PointerButton::Secondary)) secondary_down_ = true;

  const bool primary_release = is(StepKind::Release, PointerButton::Primary);
  // Tested before the release below, so a release far from its press is already marked as dragged
  // and makes no click.
  if (primary_down_ && !dragged_ && position_ && beyond_threshold(*position_, press_at_)) {
    dragged_ = true;
    // A drag begins only while the button is held: a release far from the
    // press merely is no click.
    in.primary_drag_began = !primary_release;
    last_click_.reset();
  }
  if (primary_release && primary_down_) {
    primary_down_ = false;
    if (!dragged_) {
      in.primary_click = true;
      // Presses at 1.0 and 1.2 seconds make a double click; last_click_ is then cleared, so a
      // press at 1.4 starts a first click again.
      if (last_click_ && press_time_ - last_click_->time <= kDoubleClickSeconds &&
          !beyond_threshold(press_at_, last_click_->at)) {
        in.primary_double_click = true;
        last_click_.reset();
      } else {
        last_click_ = Click{press_at_, press_time_};
      }
    }
  }
  if (is(StepKind::Release, PointerButton::Secondary) && secondary_down_) {
    secondary_down_ = false;
    in.secondary_click = true;
  }

  in.position = position_;
  in.primary_down = primary_down_;
  if (primary_down_) in.press_origin = press_at_;
  return in;
}

}  // namespace quobra::toolkit
