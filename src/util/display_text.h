#pragma once
// Paths and stored names are bytes. Wherever one is shown, bytes that are not
// valid UTF-8 are replaced with U+FFFD.

#include <string>
#include <string_view>

namespace quobra {

std::string display_text(std::string_view bytes);

}  // namespace quobra
