#pragma once
// The text box of a long statement: a package's licence in the package form
// and an archive's legal statement in its approval dialog. The text wraps in
// "ui-light" 12.5 in the skin's fg and scrolls in its own area, so a statement
// of any length never pushes the buttons off the card. The box keeps no state
// of its own beyond the scroll offset the toolkit keeps by its id.
// Window thread, during a frame.

#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The licence box never grows taller than this; a longer text scrolls in it.
inline constexpr float kEulaBoxMaxHeight = 110;

// The height of the wrapped statement at this width, without painting it.
float measure_statement_text(toolkit::ToolkitContext& ctx, std::string_view text, float width);
// Paints the wrapped statement with its top-left at (left, top); its height.
float paint_statement_text(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                           float left, float top, float width);

// The licence box's height for the text in a box this wide: the text's own
// height, at most kEulaBoxMaxHeight.
float eula_box_height(toolkit::ToolkitContext& ctx, std::string_view text, float width);
// The licence in its scroll area at area (as tall as eula_box_height says);
// `visible` is what the surrounding form shows of it, and nothing of the box
// reacts or paints outside that.
void eula_box(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& area,
              const toolkit::Rect& visible, std::string_view text);
// The statement in a scroll area as large as `area` (the space the dialog has
// for it); a text taller than that scrolls.
void statement_scroll(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& area,
                      std::string_view text);

}  // namespace quobra
