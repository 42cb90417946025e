#pragma once
// The extractor's pictograms: 22 one-colour vector icons designed on an
// 18 × 18 grid, drawn afresh at any size so that they follow the skin's
// colours and the interface scale. No state; window thread, while painting.

#include "oxtel/kit/icon_kind.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

inline constexpr int kIconKindCount = 22;

// The stroke of an icon drawn at `size` points: max(1.5 × size / 18, 1.6),
// and 0 for a fully transparent colour, which then shows nothing.
float icon_stroke_width(float size, toolkit::Rgba8 colour);

// Adds the icon's shapes centred on `centre`, `size` points high and wide, in
// the premultiplied colour. Corners follow the current palette's radius
// scale. `Destination` is drawn at its own fixed size whatever is asked;
// `Hex` is text, laid out through the context.
void paint_icon(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, IconKind kind, toolkit::Rgba8 colour,
                toolkit::Vec2 centre, float size);

}  // namespace quobra
