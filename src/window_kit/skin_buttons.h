#pragma once
// The skinned buttons of both windows: a round icon button whose icon the
// caller draws in the returned colour, and a pill-shaped push button. Both
// read the current palette on every call and click with the click sound.
// Window thread.

#include <string_view>
#include <utility>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// Hovered: a soft accent disc behind the icon and `fg` for it; else `fg_dim`.
std::pair<toolkit::Response, toolkit::Rgba8> skin_icon_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                                             const toolkit::Rect& rect, std::string_view label);

// Keyed by id, not label, so a translated label keeps its identity. True on a
// completed primary click.
bool skin_pill_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rect,
                      std::string_view label, bool selected, std::string_view id);

// A corner radius of POINTS in a skin: points × the skin's radius scale,
// rounded, held to 0..255.
std::uint8_t skinned_radius(float points, float radius_scale);
// The corner byte of a pill: skinned_radius(12, radius scale).
std::uint8_t pill_radius_byte(float radius_scale);

}  // namespace quobra
