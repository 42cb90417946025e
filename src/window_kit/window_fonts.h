#pragma once
// The window's faces and families, from the fonts compiled into the program:
// "display-light", "display", "ui-light" and "ui" each with the Chinese face
// "sc" behind it, and the toolkit's proportional and monospace families as
// "ui-light" then "sc". Nothing of the toolkit's own faces stays.

#include <expected>
#include <string>

#include "toolkit/font_set.h"

namespace quobra {

// The system CJK face ends every family, read from its file only when a
// character the built-in faces lack is first shown (FontSet::add_face_file).
std::expected<void, std::string> install_window_fonts(toolkit::FontSet& fonts);

}  // namespace quobra
