#pragma once
// The flat JSON of package and sound-bank headers: one object whose members
// are strings, numbers, true, false or null. The reader looks one member up
// without building a tree; malformed input reads as absent, never as an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quobra {

// The value of the first member named `key`: a string value decoded, a bare
// value as its trimmed text (absent when empty or null). Arrays and objects
// are not understood: their inner commas end a bare value early. Each lookup
// costs time proportional to the length of `text`.
std::optional<std::string> read_json_field(std::string_view text, std::string_view key);

// Decodes the string literal whose opening quote is at `quote`: the text and
// the position just after the closing quote, or none for a malformed literal.
std::optional<std::pair<std::string, std::size_t>> json_unescape_string(std::string_view text, std::size_t quote);

// The text as the inside of a JSON string literal (no surrounding quotes).
std::string json_escape_string(std::string_view text);

// An unsigned 64-bit decimal with one optional leading '+'; anything else
// (empty, a lone sign, other characters, an overflow) gives none.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace quobra
