#pragma once
// Letter case of entry names by the full Unicode mappings, for sorting,
// searching and type texts. Names are bytes: valid UTF-8 is mapped code point
// by code point, any other byte is kept as it is (ASCII letters still fold).

#include <string>
#include <string_view>

namespace quobra {

std::string unicode_lower(std::string_view text);
std::string unicode_upper(std::string_view text);

}  // namespace quobra
