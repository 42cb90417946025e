#pragma once
// How a block of text falls into paragraphs and lines before it is shaped:
// paragraphs end at line breaks, each takes its direction from its own first
// strong letter, and a line may end only where its script allows. Pure
// functions over UTF-8 (bytes that are not UTF-8 count as neutral
// characters); thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// The paragraphs of a text: it is cut at every LF, CR LF and lone CR, which
// belong to no paragraph. An empty text is one empty paragraph; two breaks in
// a row leave an empty paragraph between them (an empty line).
std::vector<std::string_view> split_paragraphs(std::string_view text);

enum class TextDirection { LeftToRight, RightToLeft };

// The direction of a paragraph from its first strong character (a letter of
// a left-to-right script, or of a right-to-left one): characters inside an
// isolate (U+2066..U+2068 up to the matching U+2069) do not count, and a
// paragraph without any strong character is left to right.
TextDirection first_strong_direction(std::string_view paragraph);

// The text with direction marks around it (LRI or RLI ... PDI), so that the
// shaper lays it out in that direction whatever letters it holds; the marks
// are consumed there and never drawn.
std::string with_direction(std::string_view text, TextDirection direction);

// The text in a first-strong isolate (FSI ... PDI): a name or other content
// shown by itself reads in its own direction, and controls inside it cannot
// reach past it.
std::string isolated_content(std::string_view text);

// Whether a line may break between these two neighbouring characters in a
// script that writes no spaces between words (Han, kana, Hangul and
// full-width forms), except before closing punctuation and small kana and
// after opening punctuation (a line never starts with "，" or ends with "「").
bool wide_script_break_between(char32_t before, char32_t after);

// The byte offsets inside a paragraph where a line may start: after a run
// of spaces, and between two characters of a script without spaces
// (wide_script_break_between). Ascending; neither 0 nor the end is listed.
std::vector<std::size_t> line_start_offsets(std::string_view paragraph);

// Bidirectional format characters: embeddings, overrides, isolates and the
// marks; they steer the order of a line and are never drawn.
bool is_bidi_format_character(char32_t c);

// How a character steers the nesting of a line's direction runs: it opens an
// isolate (LRI, RLI, FSI) or closes one (PDI), opens an embedding or an
// override (LRE, RLE, LRO, RLO) or closes one (PDF), or neither.
enum class BidiNesting : std::uint8_t { None, OpensIsolate, ClosesIsolate, OpensEmbedding, ClosesEmbedding };
BidiNesting bidi_nesting(char32_t c);

// Where a piece of a long paragraph that starts at `from` (0, or an end this
// gave before) may end, so that the pieces, each laid out alone in the
// paragraph's direction and set side by side in that direction, show what
// the whole paragraph would: after a space and before a strong letter of
// the paragraph's direction, outside every embedding, override and isolate,
// where no run of the other direction and no join of letters reaches across.
// The first such offset at least `min_bytes` after `from`; when none lies
// within `max_bytes` of it, the last space there, else the last character
// (text without spaces, whose picture may then differ a little at the cut).
// The paragraph's end when that is within `max_bytes`. Requires
// from <= paragraph.size() and 4 <= min_bytes <= max_bytes; the result lies
// after `from` (unless `from` is the end) on the start of a character.
std::size_t paragraph_piece_end(std::string_view paragraph, std::size_t from, TextDirection direction,
                                std::size_t min_bytes, std::size_t max_bytes);

}  // namespace quobra
