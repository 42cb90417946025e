/*
 * Gives each widget its Response at the moment it registers. frame_started must come first in a
 * frame: it moves the finished list to previous_, picks the hovered id from it and clears the
 * keyboard activation and the layer. interact then adds to the new list and answers from that
 * state.
 */
#include "toolkit/interaction_areas.h"

namespace quobra::toolkit {

const RegisteredArea* topmost_area_at(std::span<const RegisteredArea> areas, Vec2 point) {
  const RegisteredArea* best = nullptr;
  for (const auto& area : areas)
    if (area.rect.contains(point) && (!best || area.layer >= best->layer)) best = &area;
  return best;
}

void InteractionAreas::frame_started(const PointerInput& input) {
  previous_ = std::move(current_);
  current_.clear();
  input_ = input;
  hovered_.reset();
  activated_.reset();
  layer_ = 0;
  // Kept while the button stays down, so a drag that begins frames after the press still finds its
  // area; a new press clears it for interact to set again.
  if (!input_.primary_down || input_.primary_pressed) pressed_id_.reset();
  if (!input_.position) return;
  if (const RegisteredArea* best = topmost_area_at(previous_, *input_.position)) hovered_ = best->id;
}

Response InteractionAreas::interact(std::string_view id, const Rect& rect, Sense sense) {
  current_.push_back({std::string(id), rect, sense, layer_});
  Response r;
  r.rect = rect;
  const auto s = static_cast<std::uint8_t>(sense);
  const bool click_sense = (s & static_cast<std::uint8_t>(Sense::Click)) != 0;
  const bool drag_sense = (s & static_cast<std::uint8_t>(Sense::Drag)) != 0;
  // Decided before the pointer test, so a keyboard click works with the pointer elsewhere.
  if (click_sense && activated_ && *activated_ == id) r.clicked = true;
  if (drag_sense && input_.primary_drag_began && pressed_id_ && *pressed_id_ == id) r.drag_started = true;
  if (!input_.position || !rect.contains(*input_.position)) return r;
  // An area new this frame has no place in the previous list yet: it takes
  // the pointer only when no earlier area claims it.
  r.hovered = hovered_ ? *hovered_ == id : true;
  if (!r.hovered) return r;
  if (click_sense) {
    r.clicked = r.clicked || input_.primary_click;
    r.double_clicked = input_.primary_double_click;
    r.secondary_clicked = input_.secondary_click;
  }
  if (click_sense || drag_sense) r.pressed = input_.primary_pressed;
  if (drag_sense && input_.primary_pressed) pressed_id_ = std::string(id);
  return r;
}

}  // namespace quobra::toolkit
