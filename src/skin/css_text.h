#pragma once
// Small text helpers shared by the colour and background readers. Internal to
// the skin module.

#include <cstddef>
#include <string>
#include <string_view>

namespace quobra::skin::detail {

bool ends_with(std::string_view text, std::string_view suffix);
bool starts_with(std::string_view text, std::string_view prefix);

// The length in bytes of the white-space character at text[pos] (ASCII space,
// tab to carriage return, or a Unicode White_Space character), or 0.
std::size_t white_space_at(std::string_view text, std::size_t pos);

}  // namespace quobra::skin::detail
