#pragma once
// The small picture beside an entry's name: a folder, or a page whose colour
// tells the file's kind, with the extension's first letters on a band. Drawn
// in the skin's icon colours; the default skin keeps fixed kind colours.
// Window thread, while painting.

#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// `square` is the icon's box (its width sets the grid, 24 units across);
// `extension` is already lower-cased. No letters below 20 points.
void paint_file_icon(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& square,
                     bool is_folder, std::string_view extension);

}  // namespace quobra
