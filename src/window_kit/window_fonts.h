#pragma once
// The window's faces and families, from the fonts compiled into the program:
// "display-light", "display", "ui-light" and "ui" each with the Chinese face
// "sc" behind it, and the toolkit's proportional and monospace families as
// "ui-light" then "sc". Nothing of the toolkit's own faces stays.

#include <expected>
#include <functional>
#include <string>

#include "toolkit/font_set.h"

namespace quobra {

// The system CJK face joins every family on demand (FontSet::add_face_on_demand);
// cjk_arrived is called on the reading thread when it has been read.
std::expected<void, std::string> install_window_fonts(toolkit::FontSet& fonts,
                                                      std::function<void()> cjk_arrived = {});

}  // namespace quobra
