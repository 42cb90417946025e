#include "textshape/text_line_cut.h"

#include <algorithm>

#include <fribidi.h>
#include <utf8proc.h>

#include "textshape/text_line_layout.h"
#include "textshape/text_paragraphs.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

constexpr std::string_view kZeroWidthJoiner = "\xE2\x80\x8D";
constexpr std::string_view kMiddleDot = "\xC2\xB7";

// The character that starts at `at`; a byte that starts no UTF-8 sequence
// counts as U+FFFD, as the layout shows it.
char32_t character_at(std::string_view text, std::size_t at, std::size_t* length = nullptr) {
  const std::size_t n = utf8_sequence_length(text.substr(at));
  if (length) *length = n == 0 ? 1 : n;
  return n == 0 ? 0xFFFD : utf8_scalar_value(text.substr(at), n);
}

// The character that ends at `end` (its start in *start).
char32_t character_before(std::string_view text, std::size_t end, std::size_t* start) {
  std::size_t at = end - 1;
  while (at > 0 && end - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  std::size_t length = 0;
  const char32_t c = character_at(text, at, &length);
  if (at + length != end) {  // the bytes before `end` are no whole sequence
    *start = end - 1;
    return 0xFFFD;
  }
  *start = at;
  return c;
}

bool is_virama(char32_t c) { return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->combining_class == 9; }

bool is_letter(char32_t c) {
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
}

// Whether the consonant at `offset` is joined to the one before it through a
// virama (a zero width joiner may stand after the virama): the two make one
// conjunct, which a cut must not part.
bool inside_conjunct(std::string_view text, std::size_t offset) {
  if (!is_letter(character_at(text, offset))) return false;
  std::size_t start = 0;
  char32_t before = character_before(text, offset, &start);
  if (before == 0x200D && start > 0) before = character_before(text, start, &start);
  return is_virama(before);
}

// Whether the letters on both sides of `offset` join: the last one before it
// that is not transparent (a vowel mark) joins what follows, and the first
// one after it joins what precedes.
bool joined_across(std::string_view text, std::size_t offset) {
  FriBidiJoiningType before = FRIBIDI_JOINING_TYPE_U, after = FRIBIDI_JOINING_TYPE_U;
  for (std::size_t end = offset; end > 0;) {
    before = fribidi_get_joining_type(character_before(text, end, &end));
    if (!FRIBIDI_IS_JOIN_SKIPPED(before)) break;
  }
  for (std::size_t at = offset; at < text.size();) {
    std::size_t length = 0;
    after = fribidi_get_joining_type(character_at(text, at, &length));
    if (!FRIBIDI_IS_JOIN_SKIPPED(after)) break;
    at += length;
  }
  return FRIBIDI_JOINS_LEFT(before) && FRIBIDI_JOINS_RIGHT(after);
}

// The marks that close what the head leaves open, innermost first: PDI for
// an isolate (LRI, RLI, FSI), PDF for an embedding or override. A PDI also
// closes the embeddings opened inside its isolate; a paragraph break ends
// them all.
std::string closing_marks(std::string_view head) {
  std::vector<bool> open;  // true: an isolate
  for (std::size_t at = 0; at < head.size();) {
    std::size_t length = 0;
    const char32_t c = character_at(head, at, &length);
    at += length;
    switch (bidi_nesting(c)) {
      case BidiNesting::OpensIsolate: open.push_back(true); break;
      case BidiNesting::OpensEmbedding: open.push_back(false); break;
      case BidiNesting::ClosesEmbedding:
        if (!open.empty() && !open.back()) open.pop_back();
        break;
      case BidiNesting::ClosesIsolate:
        while (!open.empty() && !open.back()) open.pop_back();
        if (!open.empty()) open.pop_back();
        break;
      case BidiNesting::None:
        if (c == U'\n' || c == U'\r' || c == 0x2029) open.clear();
        break;
    }
  }
  std::string marks;
  for (auto it = open.rbegin(); it != open.rend(); ++it) marks += *it ? "\xE2\x81\xA9" : "\xE2\x80\xAC";
  return marks;
}

}  // namespace

std::vector<std::size_t> line_cut_offsets(std::string_view text) {
  std::vector<std::size_t> offsets = grapheme_boundaries(text);
  if (!text.empty()) offsets.pop_back();  // the text's end
  std::erase_if(offsets, [&](std::size_t at) { return at > 0 && inside_conjunct(text, at); });
  return offsets;
}

std::string line_cut_at(std::string_view text, std::size_t offset) {
  const std::string_view head = text.substr(0, offset);
  std::string out(head);
  if (offset > 0 && offset < text.size() && joined_across(text, offset)) out += kZeroWidthJoiner;
  out += kLineEllipsis;
  out += closing_marks(head);
  return out;
}

std::string cut_line_to_width(std::string_view text, float max_width, const LineMeasure& measure) {
  if (!(measure(text) > max_width)) return std::string(text);
  const std::vector<std::size_t> offsets = line_cut_offsets(text);
  std::size_t lo = 0, hi = offsets.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measure(line_cut_at(text, offsets[mid])) <= max_width) lo = mid;
    else hi = mid - 1;
  }
  return line_cut_at(text, offsets[lo]);
}

std::optional<std::string> cut_line_at_word_to_width(std::string_view text, float max_width,
                                                     const LineMeasure& measure) {
  const std::vector<std::size_t> offsets = line_cut_offsets(text);
  for (std::size_t space = text.rfind(' '); space != std::string_view::npos && space > 0;
       space = text.rfind(' ', space - 1)) {
    std::string_view head = text.substr(0, space);
    while (!head.empty() && (head.back() == ' ' || head.ends_with(kMiddleDot)))
      head.remove_suffix(head.back() == ' ' ? 1 : kMiddleDot.size());
    // A space a cluster holds (after a prepended mark) parts no words.
    if (head.empty() || !std::ranges::binary_search(offsets, head.size())) continue;
    std::string cut = line_cut_at(text, head.size());
    if (measure(cut) <= max_width) return cut;
  }
  return std::nullopt;
}

}  // namespace quobra
