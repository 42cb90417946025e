#pragma once
// Where a caret may stand in UTF-8 text and where it moves: characters (a
// CR LF pair counts as one line break; a byte that is not part of valid
// UTF-8 counts as one character), words, and hard line breaks. Positions
// are byte offsets; every function takes any offset and answers with a
// boundary. Pure functions.

#include <cstddef>
#include <string_view>

namespace quobra::toolkit {

struct DecodedChar {
  char32_t code_point = 0;  // U+FFFD for a byte that is not valid UTF-8
  std::size_t bytes = 0;    // 1 to 4; 2 for CR LF
};

// The character starting at pos (pos < text.size()).
DecodedChar decode_char(std::string_view text, std::size_t pos);

bool is_line_break(char32_t c);  // LF or CR (a CR LF pair decodes as one CR of 2 bytes)

// The start of the character holding pos, or pos itself on a boundary.
std::size_t char_boundary_at_or_before(std::string_view text, std::size_t pos);
std::size_t next_char(std::string_view text, std::size_t pos);
std::size_t previous_char(std::string_view text, std::size_t pos);

// Ctrl+Right goes to the end of the next word; Ctrl+Left to the start of
// the word before. Words are runs of letters, digits and other non-ASCII
// characters that are not spaces; ASCII punctuation and path separators
// end a word.
std::size_t next_word_end(std::string_view text, std::size_t pos);
std::size_t previous_word_start(std::string_view text, std::size_t pos);
// The word around pos (for a double click); empty when pos is on no word.
struct ByteRange {
  std::size_t from = 0, to = 0;
};
ByteRange word_around(std::string_view text, std::size_t pos);

// The longest prefix of at most max bytes that ends on a character boundary.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max);

}  // namespace quobra::toolkit
