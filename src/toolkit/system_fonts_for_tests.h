#pragma once
// The window's families loaded from Debian's font packages, for tests and the
// gallery while the faces are not compiled in: Inter for Latin, Noto Sans CJK
// SC as the fallback of every family.

#include <expected>
#include <string>

#include "toolkit/font_set.h"

namespace quobra::toolkit {

std::expected<void, std::string> load_system_fonts_for_tests(FontSet& fonts);

}  // namespace quobra::toolkit
