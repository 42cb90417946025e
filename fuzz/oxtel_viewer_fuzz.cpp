// Arbitrary entry bytes through the file viewer: the text-or-binary decision
// and the decoding, rows with and without wrapping (every row must lie inside
// the text, in order, on whole characters), a row laid out piece by piece,
// the find with its navigation, and the hexadecimal rows. The first byte
// picks the wrap width, whether the preview counts as truncated and the
// length of the find text taken from the end of the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "oxtel/viewer/text_viewer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool starts_character(std::string_view text, std::uint64_t offset) {
  return offset >= text.size() || (static_cast<std::uint8_t>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t needle_length = std::min<std::size_t>(control & 7, rest.size());
  const std::string needle(rest.substr(rest.size() - needle_length));
  rest.remove_suffix(needle_length);

  quobra::ViewerState state =
      quobra::open_viewer("fuzz/entry", std::vector<std::uint8_t>(rest.begin(), rest.end()), rest.size(), (control & 8) != 0, 0, nullptr);
  const std::uint64_t columns = (control >> 4) == 0 ? quobra::kNoWrap : (control >> 4) + quobra::kMinWrapColumns;
  quobra::ensure_rows(state, columns);
  if (state.text) {
    const std::string& text = *state.text;
    check(!state.rows.empty());
    std::uint64_t previous_end = 0;
    std::uint32_t previous_line = 0;
    for (std::size_t i = 0; i < state.rows.size(); ++i) {
      const quobra::TextRow row = state.rows.at(i);
      check(row.start <= row.end && row.end <= text.size());
      check(row.start >= previous_end);
      check(starts_character(text, row.start) && starts_character(text, row.end));
      check(row.line == previous_line || row.line == previous_line + 1);
      if (columns != quobra::kNoWrap) check(quobra::characters_between(text, row.start, row.end) <= columns);
      check(state.rows.row_containing(row.start) == i || state.rows.at(state.rows.row_containing(row.start)).start == row.start);
      previous_end = row.end;
      previous_line = row.line;
    }
    (void)quobra::line_number_digits(state);
    // Rows kept for another limit must equal rows built afresh for it.
    const std::uint64_t other = (control & 0x80) ? quobra::kNoWrap : quobra::kMinWrapColumns + (control & 0x0F);
    quobra::ensure_rows(state, other);
    quobra::TextRows fresh;
    fresh.build(text, other);
    check(fresh.size() == state.rows.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) check(fresh.at(i) == state.rows.at(i));
    // The first row laid out piece by piece: what a view is given of it lies
    // inside it, on whole characters.
    const quobra::TextRow first = state.rows.at(0);
    quobra::LongRow row(text, first.start, first.end,
                        (control & 1) ? quobra::TextDirection::RightToLeft : quobra::TextDirection::LeftToRight);
    (void)row.measure_to(text, 40.0 * (control & 0x0F), 64,
                         [](std::string_view piece) { return 1.5 * static_cast<double>(piece.size()); });
    check(row.width(3) >= 0);
    for (double from : {0.0, 13.0, 200.0, 1e6}) {
      const quobra::LongRow::Stretch s = row.stretch(text, from, from + 50, 3);
      check(first.start <= s.start && s.start <= s.end && s.end <= first.end);
      check(starts_character(text, s.start) && starts_character(text, s.end));
    }
  }
  state.find_text = needle;
  quobra::refresh_find(state);
  const std::uint64_t haystack = state.text ? state.text->size() : state.data.size();
  (void)quobra::bytes_of(state);
  for (std::size_t i = 0; i < state.matches.size(); ++i) {
    check(state.matches[i] + needle.size() <= haystack);
    if (i > 0) check(state.matches[i] >= state.matches[i - 1] + needle.size());
  }
  quobra::next_match(state);
  quobra::previous_match(state);
  (void)quobra::current_match_row(state);
  quobra::toggle_hex(state);
  quobra::refresh_find(state);
  (void)quobra::current_match_row(state);
  for (std::size_t row = 0; row < quobra::view_row_count(state) && row < 64; ++row)
    check(quobra::hex_row_texts(quobra::bytes_of(state), row).offset.size() == 8);
  return 0;
}
