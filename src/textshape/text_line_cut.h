#pragma once
// One line of text cut to a width with an ellipsis, the one way every name
// and label of both windows is shortened, whatever its scripts. The line keeps
// its longest head of whole grapheme clusters and "…" (U+2026) takes the
// place of the rest where the text's logical end was, so the line still
// reads in its own direction: the ellipsis stands at the left of a
// right-to-left name, and the words of a mixed name stay in their order.
//
// A cut never falls inside a grapheme cluster, nor after a virama that
// joins the next consonant to its own (a conjunct stays whole). Where it
// falls between two letters that join (inside an Arabic word), a zero width
// joiner goes before the ellipsis, so the last letter kept keeps the form it
// has in the whole word rather than turning into a final one. Direction
// isolates and embeddings opened in the head are closed after the ellipsis,
// so the cut line cannot reorder what is set after it.
//
// Pure and thread-safe; how wide a text is comes from the caller, who
// measures it as it will be drawn.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

inline constexpr std::string_view kLineEllipsis = "\xE2\x80\xA6";

// A text's width as its caller lays it out (points or pixels, as long as the
// maximum is given in the same unit).
using LineMeasure = std::function<float(std::string_view)>;

// The byte offsets where a cut may fall, ascending: 0, then every grapheme
// boundary inside the text that splits no conjunct. The text's own end is
// not one (nothing is cut there).
std::vector<std::size_t> line_cut_offsets(std::string_view text);

// The text's first `offset` bytes (one of line_cut_offsets) followed by the
// ellipsis: a zero width joiner before it where the cut parts two joined
// letters, and the closing marks of the direction isolates and embeddings
// the head leaves open after it.
std::string line_cut_at(std::string_view text, std::size_t offset);

// The text itself when it measures no wider than max_width; otherwise the
// line_cut_at of the largest cut offset whose result measures no wider (a
// binary search, so about log2 of the text's clusters measures); the
// ellipsis alone, wider or not, when no head fits. Spaces before the
// ellipsis stay.
std::string cut_line_to_width(std::string_view text, float max_width, const LineMeasure& measure);

// The line_cut_at of the longest head of whole words that measures no wider
// than max_width, for a text that gives way to what stands beside it (a
// hint): a word ends where a space follows it, and the spaces and middle
// dots (" · ") before a cut go with what is cut. None when not even the
// first word fits, or the text holds no space after its first character.
std::optional<std::string> cut_line_at_word_to_width(std::string_view text, float max_width,
                                                     const LineMeasure& measure);

}  // namespace quobra
