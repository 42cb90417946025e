#pragma once
// The window's faces and families, from the fonts compiled into the program:
// "display-light", "display", "ui-light" and "ui" each with the faces of the
// other scripts and the replacement character's behind it
// (script_faces_behind), and the toolkit's proportional and monospace
// families as "ui-light" and its faces. Nothing of the toolkit's own faces
// stays.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/font_set.h"

namespace quobra {

// The system CJK face ends every family, read from its file only when a
// character the built-in faces lack is first shown (FontSet::add_face_file).
std::expected<void, std::string> install_window_fonts(toolkit::FontSet& fonts);

// The faces a family whose first face is `latin` lists after it, in fallback
// order: Chinese, Devanagari, Bengali and Arabic, then the replacement
// character's, in the weight the shaper gives that family, so that a text
// being edited (drawn character by character) shows those scripts too.
std::vector<std::string> script_faces_behind(std::string_view latin);

}  // namespace quobra
