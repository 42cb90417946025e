#pragma once
// The file viewer's logic without a window: deciding once whether an entry's
// bytes are text and decoding them, the rows of the text view (wrapped or
// not), the find with its match list, and the hexadecimal rows. The viewer
// dialog paints from this state; everything here is plain and main-thread
// only, and nothing fails: any bytes give a text or a hexadecimal view.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/viewer/long_rows.h"

namespace quobra {

// At most this many matches are kept; the counter then shows this total.
inline constexpr std::size_t kMaxFindMatches = 100000;
// Bytes looked at for the text-or-binary decision.
inline constexpr std::size_t kBinaryScanBytes = 65536;
// Wrapping never goes below this many columns, however narrow the window.
inline constexpr std::uint64_t kMinWrapColumns = 20;
// No wrap limit: each source line is one row.
inline constexpr std::uint64_t kNoWrap = ~std::uint64_t{0};

// The entry's bytes as text, or none when they look binary. UTF-16 with a
// byte-order mark, UTF-8 (with or without its mark; a cut-off last sequence
// of a truncated preview is dropped), else windows-1252. TABs become four
// spaces.
std::optional<std::string> decode_viewer_text(std::string_view bytes, bool truncated);

// One row of the text view: bytes [start, end) of the text, from source line
// `line` (0-based). A wrapped line gives several rows with the same line.
struct TextRow {
  std::uint64_t start = 0;
  std::uint32_t line = 0;
  std::uint64_t end = 0;
  bool operator==(const TextRow&) const = default;
};

// The rows of a text, four bytes each. A text of 16 MiB of line feeds has 16
// million rows; three 8-byte fields a row would take 400 MB, so each row keeps
// only its start offset with two flags (the row continues a wrapped line; its
// line ended in a dropped carriage return); ends follow from the next row's
// start and line numbers from a checkpoint every 1024 rows. Texts are at most
// 1 GiB (a 16 MiB preview decodes to at most 64 MiB).
class TextRows {
 public:
  // Splits at every line feed (a text ending in one, or an empty text, ends
  // with an empty line), drops one carriage return at each line's end, and
  // cuts lines into runs of at most `wrap_columns` characters (kNoWrap: none).
  void build(std::string_view text, std::uint64_t wrap_columns);
  void clear();
  bool empty() const { return starts_.empty(); }
  std::size_t size() const { return starts_.size(); }
  TextRow at(std::size_t index) const;
  // True when rows built for `wrap_columns` would equal these: no line is
  // longer than the smaller of the two limits.
  bool same_rows_for(std::uint64_t wrap_columns) const;
  // The last row whose start is at most `offset` (0 when there is none).
  std::size_t row_containing(std::uint64_t offset) const;

 private:
  static constexpr std::uint32_t kContinues = 1u << 31;
  static constexpr std::uint32_t kDroppedReturn = 1u << 30;
  static constexpr std::uint32_t kOffsetMask = kDroppedReturn - 1;
  static constexpr std::size_t kCheckpointEvery = 1024;
  std::uint32_t start_of(std::size_t index) const { return starts_[index] & kOffsetMask; }
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> line_checkpoints_;  // line of row 1024 k
  std::uint64_t text_size_ = 0;
  std::uint64_t longest_line_ = 0;  // bytes, without its line feed and dropped return
  std::uint64_t built_columns_ = kNoWrap;
};

// The file viewer dialog's state; dropped with the dialog. Only `wrap`
// survives when another entry replaces the shown one.
struct ViewerState {
  std::string file_name;   // the entry name's last component
  std::vector<std::uint8_t> data;  // the bytes the preview read
  std::string find_text;   // the find field
  std::vector<std::uint64_t> matches;  // ascending, non-overlapping offsets
  // The find text `matches` belongs to; a lone NUL forces a new search.
  std::string searched_text;
  TextRows rows;
  LongRows long_rows;  // the measures of the rows too long to lay out whole
  std::optional<std::string> text;  // none: the bytes looked binary
  NodeIndex node = 0;
  std::uint64_t size = 0;  // the entry's listed size
  std::uint64_t current_match = 0;
  std::uint64_t wrap_columns = kNoWrap;
  float scroll = 0;
  bool truncated = false;
  bool hex = false;
  bool wrap = false;
  bool reveal_match = false;
};

// The viewer for a preview's result. `previous` is the viewer it replaces,
// if one is open: its wrap choice is kept.
ViewerState open_viewer(std::string_view entry_name, std::vector<std::uint8_t> data, std::uint64_t listed_size,
                        bool truncated, NodeIndex node, const ViewerState* previous);

// The preview's bytes as characters, for searching and the hexadecimal rows.
inline std::string_view bytes_of(const ViewerState& state) {
  return {reinterpret_cast<const char*>(state.data.data()), state.data.size()};
}

// Offsets of `needle` in `haystack`, the letters A to Z folded to a to z and
// nothing else, left to right without overlap, at most kMaxFindMatches.
std::vector<std::uint64_t> find_matches(std::string_view haystack, std::string_view needle);

// Searches again when the find text changed since the last search.
void refresh_find(ViewerState& state);
// To the next or previous match, wrapping around; nothing without matches.
void next_match(ViewerState& state);
void previous_match(ViewerState& state);
// "1 / 2"; "not found" (translated) without matches; empty without a find text.
std::string match_counter_text(const ViewerState& state);

// The wrap limit for a text view `view_width` points wide in a font whose
// digit is `digit_width` wide: at least kMinWrapColumns; kNoWrap when off.
std::uint64_t wrap_limit(bool wrap, float view_width, float digit_width);
// Rebuilds the rows when the limit changed or they were emptied.
void ensure_rows(ViewerState& state, std::uint64_t limit);

// Decimal digits of the text's line count (lines counted without a
// trailing empty line, at least 1): the width of the line-number gutter.
std::size_t line_number_digits(const ViewerState& state);

// Rows of the current view: text rows, or one per 16 bytes in hexadecimal.
std::size_t view_row_count(const ViewerState& state);

// The row the current match lies on, when there is a current match.
std::optional<std::size_t> current_match_row(const ViewerState& state);

// The three columns of hexadecimal row `row`: the offset in eight upper-case
// digits, the bytes as "4F 78 " with one more space before the ninth, and
// the printable ASCII with every other byte as U+00B7.
struct HexRowTexts {
  std::string offset, bytes, ascii;
};
HexRowTexts hex_row_texts(std::string_view data, std::size_t row);

// Characters (scalar values) of well-formed UTF-8 between two offsets.
std::size_t characters_between(std::string_view text, std::uint64_t from, std::uint64_t to);
// The offset `count` characters after `from`, at most `to` (<= the text's size).
std::uint64_t advance_characters(std::string_view text, std::uint64_t from, std::uint64_t to, std::uint64_t count);

// The toolbar's clicks.
void toggle_wrap(ViewerState& state);
void toggle_hex(ViewerState& state);

}  // namespace quobra
