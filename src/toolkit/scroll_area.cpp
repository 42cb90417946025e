#include "toolkit/scroll_area.h"

#include <algorithm>
#include <cmath>

namespace quobra::toolkit {
namespace {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

float max_scroll_offset(float view_height, float content_height) {
  return std::max(0.0f, finite_or_zero(content_height) - std::max(0.0f, finite_or_zero(view_height)));
}

float clamp_scroll_offset(float offset, float view_height, float content_height) {
  return std::clamp(finite_or_zero(offset), 0.0f, max_scroll_offset(view_height, content_height));
}

ScrollBarGeometry scroll_bar_geometry(const Rect& area, float content_height, float offset) {
  ScrollBarGeometry bar;
  const float view = std::max(0.0f, area.height());
  bar.max_offset = max_scroll_offset(view, content_height);
  bar.track = {{area.max.x - kScrollBarWidth, area.min.y}, area.max};
  if (bar.max_offset <= 0 || view <= 0) {
    bar.thumb = bar.track;
    return bar;
  }
  const float content = finite_or_zero(content_height);
  const float length = std::min(view, std::max(kMinScrollThumbLength, view * view / content));
  const float travel = view - length;
  const float top = area.min.y + travel * (clamp_scroll_offset(offset, view, content) / bar.max_offset);
  bar.thumb = {{bar.track.min.x, top}, {bar.track.max.x, top + length}};
  return bar;
}

float offset_for_thumb_top(const ScrollBarGeometry& bar, float thumb_top) {
  const float travel = bar.track.height() - bar.thumb.height();
  if (travel <= 0 || bar.max_offset <= 0) return 0;
  const float t = std::clamp((finite_or_zero(thumb_top) - bar.track.min.y) / travel, 0.0f, 1.0f);
  return t * bar.max_offset;
}

void ScrollAreas::frame_started(const PointerInput& input) {
  input_ = input;
  previous_ = std::move(current_);
  current_.clear();
  for (auto it = states_.begin(); it != states_.end();) {
    if (!it->second.seen) {
      it = states_.erase(it);
    } else {
      it->second.seen = false;
      if (!input.primary_down) it->second.grab.reset();
      ++it;
    }
  }
  // The wheel goes to the topmost area under the pointer, as hover does,
  // unless that area cannot move the wheel's way (at its end, or nothing to
  // scroll): then to the next one under it in the same layer, so that a box
  // inside a form hands the wheel on to the form, while a dialog's layer
  // never hands it to the screen below. Within a layer an area shown later
  // lies above the earlier ones (a box is shown after the form it is in).
  wheel_target_.reset();
  if (!input.position || (input.wheel.y == 0)) return;
  std::vector<const Seen*> under;
  for (const auto& seen : previous_)
    if (seen.area.contains(*input.position)) under.push_back(&seen);
  std::reverse(under.begin(), under.end());
  std::stable_sort(under.begin(), under.end(), [](const Seen* a, const Seen* b) { return a->layer > b->layer; });
  const bool towards_start = input.wheel.y > 0;
  for (const Seen* seen : under) {
    if (seen->layer != under.front()->layer) break;
    const bool can_move = towards_start ? seen->offset > 0 : seen->offset < seen->max_offset;
    if (!can_move) continue;
    wheel_target_ = seen->id;
    return;
  }
}

ScrollView ScrollAreas::show(std::string_view id, const Rect& area, float content_height, Painter& painter,
                             InteractionAreas& areas, const Visuals& visuals) {
  const std::size_t seen_at = current_.size();
  current_.push_back({std::string(id), area, areas.layer()});
  State& state = states_[std::string(id)];
  // Kept while the area is shown again within the frame after this one.
  const bool first_show = !state.seen;
  state.seen = true;
  const float view = std::max(0.0f, area.height());
  ScrollView out;
  out.viewport = area;
  if (max_scroll_offset(view, content_height) <= 0) {
    state.offset = 0;
    state.grab.reset();
    return out;
  }
  if (first_show && wheel_target_ && *wheel_target_ == id)
    state.offset -= input_.wheel.y;
  state.offset = clamp_scroll_offset(state.offset, view, content_height);

  ScrollBarGeometry bar = scroll_bar_geometry(area, content_height, state.offset);
  const std::string track_id = std::string(id) + "#scroll-track";
  const std::string thumb_id = std::string(id) + "#scroll-thumb";
  Response track = areas.interact(track_id, bar.track, Sense::Click);
  Response thumb = areas.interact(thumb_id, bar.thumb, Sense::Drag);
  // The thumb follows the pointer from the press on, without waiting for a drag.
  if (thumb.pressed && input_.position) state.grab = input_.position->y - bar.thumb.min.y;
  if (state.grab && input_.primary_down && input_.position) {
    state.offset = offset_for_thumb_top(bar, input_.position->y - *state.grab);
  } else if (track.clicked && !thumb.hovered && input_.position) {
    const float page = std::max(1.0f, view - kWheelStepPoints);
    state.offset += input_.position->y < bar.thumb.min.y ? -page : page;
  }
  state.offset = clamp_scroll_offset(state.offset, view, content_height);
  bar = scroll_bar_geometry(area, content_height, state.offset);

  const bool active = state.grab.has_value() || thumb.hovered;
  Rgba8 thumb_colour = active ? visuals.selection_fill : visuals.noninteractive_fg_stroke.colour;
  painter.fill_rounded_rect(bar.track, 7, visuals.extreme_bg);
  Rect thumb_rect{{bar.thumb.min.x + 3, bar.thumb.min.y + 2}, {bar.thumb.max.x - 3, bar.thumb.max.y - 2}};
  painter.fill_rounded_rect(thumb_rect, 4, thumb_colour);

  current_[seen_at].offset = state.offset;
  current_[seen_at].max_offset = bar.max_offset;
  out.offset = state.offset;
  out.viewport = {area.min, {area.max.x - kScrollBarWidth, area.max.y}};
  out.bar_shown = true;
  return out;
}

void ScrollAreas::scroll_to(std::string_view id, float offset) {
  State& state = states_[std::string(id)];
  state.offset = finite_or_zero(offset);
  state.seen = true;
}

std::optional<float> ScrollAreas::offset(std::string_view id) const {
  auto it = states_.find(std::string(id));
  if (it == states_.end()) return std::nullopt;
  return it->second.offset;
}

}  // namespace quobra::toolkit
