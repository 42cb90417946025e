#pragma once
// A wrapped block of text whose lines start at its left edge, for the
// dialogs' forms and statement boxes. Text in a script that needs shaping
// never goes to the toolkit's layout: it is wrapped and shaped line by line
// as shaped paragraphs are, its lines centred in the width. Window thread.

#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The block's height, without painting it.
float measure_text_block(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                         float width);
// Paints the block with its top-left at (left, top); its height.
float paint_text_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       const toolkit::FontId& font, toolkit::Rgba8 colour, float left, float top, float width);

}  // namespace quobra
