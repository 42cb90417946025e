#include "toolkit/interaction_areas.h"

namespace quobra::toolkit {

void InteractionAreas::frame_started(const PointerInput& input) {
  previous_ = std::move(current_);
  current_.clear();
  input_ = input;
  hovered_.reset();
  if (!input_.position) return;
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it)
    if (it->rect.contains(*input_.position)) {
      hovered_ = it->id;
      break;
    }
}

Response InteractionAreas::interact(std::string_view id, const Rect& rect, Sense sense) {
  current_.push_back({std::string(id), rect, sense});
  Response r;
  r.rect = rect;
  if (!input_.position || !rect.contains(*input_.position)) return r;
  // An area new this frame has no place in the previous list yet: it takes
  // the pointer only when no earlier area claims it.
  r.hovered = hovered_ ? *hovered_ == id : true;
  if (!r.hovered) return r;
  const auto s = static_cast<std::uint8_t>(sense);
  if (s & static_cast<std::uint8_t>(Sense::Click)) {
    r.clicked = input_.primary_click;
    r.double_clicked = input_.primary_double_click;
  }
  if (s & static_cast<std::uint8_t>(Sense::Drag)) r.drag_started = input_.primary_pressed;
  return r;
}

}  // namespace quobra::toolkit
