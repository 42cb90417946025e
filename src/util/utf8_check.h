#pragma once

#include <string_view>

#include "util/display_text.h"

namespace quobra {

// Whether bytes are valid UTF-8 (display_text leaves exactly those unchanged).
inline bool is_valid_utf8(std::string_view bytes) { return display_text(bytes) == bytes; }

}  // namespace quobra
