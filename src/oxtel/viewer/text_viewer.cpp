/*
 * Turns an entry's raw bytes into the state a viewer paints from, and keeps that state consistent
 * while the user searches, wraps and switches views. open_viewer decodes once and leaves the rows
 * empty, so ensure_rows has to run before text rows are counted, read or looked up. Find offsets
 * and row starts both count bytes of the decoded text, which lets a text match be placed by a
 * bisection over the rows. Besides flipping their flag, the toggles mark work as stale by clearing
 * the rows or replacing the remembered find text; ensure_rows and refresh_find then redo it on
 * their next call.
 */
#include "oxtel/viewer/text_viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "i18n/translate.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/path_parts.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

// char may be signed: without the cast 0xE9 could compare as a negative number and fail range
// tests such as b >= 0x80.
std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

std::string decode_utf16(std::string_view units, bool little_endian) {
  std::string out;
  out.reserve(units.size() + units.size() / 2);
  const std::size_t count = units.size() / 2;  // an odd last byte is no unit
  auto unit = [&](std::size_t i) -> char32_t {
    const std::uint8_t a = byte_at(units, 2 * i), b = byte_at(units, 2 * i + 1);
    return little_endian ? (char32_t{b} << 8 | a) : (char32_t{a} << 8 | b);
  };
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra increment steps over
        // the low half just used.
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Surrogates left here have no partner. The unit after a lone high half is not consumed, so
    // D800 0042 gives U+FFFD and then B.
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : u);
  }
  return out;
}

bool looks_binary(std::string_view bytes) {
  const std::size_t scanned = std::min(bytes.size(), kBinaryScanBytes);
  std::uint64_t suspicious = 0;
  for (std::size_t i = 0; i < scanned; ++i) {
    const std::uint8_t b = byte_at(bytes, i);
    if (b == 0) return true;
    // TAB, LF, FF, CR and ESC do not count against text. Bytes from 0x80 up are left for the
    // decoders to judge.
    if ((b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D && b != 0x1B) || b == 0x7F) ++suspicious;
  }
  // More than one percent, in integers: of 200 bytes, two control bytes give 200 > 200 and stay
  // text, three give 300 and are binary.
  return 100 * suspicious > scanned;
}

// The WHATWG windows-1252 mapping of 0x80 to 0x9F; the unassigned bytes keep
// their own number.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    append_utf8(out, (b >= 0x80 && b <= 0x9F) ? char32_t{kWindows1252High[b - 0x80]} : char32_t{b});
  }
  return out;
}

// Keeps the bytes as UTF-8 only while no sequence is bad. The first bad one decodes everything
// again from the start as windows-1252, so one text does not mix the two encodings.
std::string decode_plain(std::string_view bytes, bool truncated) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Plain ASCII, eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    bool incomplete = false;
    const std::size_t n = utf8_sequence_length(bytes.substr(i), &incomplete);
    if (n > 0) {
      i += n;
      continue;
    }
    // The cut of a truncated preview may fall inside a character, so a sequence that merely runs
    // out of bytes is no proof against UTF-8.
    if (incomplete && truncated) return std::string(bytes.substr(0, i));
    return decode_windows_1252(bytes);
  }
  return std::string(bytes);
}

std::string expand_tabs(std::string text) {
  const auto tabs = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t'));
  if (tabs == 0) return text;
  std::string out;
  // Each TAB grows from one byte to four, so this is the exact final size.
  out.reserve(text.size() + 3 * tabs);
  for (char c : text) {
    if (c == '\t')
      out += "    ";
    else
      out += c;
  }
  return out;
}

std::string_view haystack_of(const ViewerState& state) {
  return state.text ? std::string_view(*state.text) : bytes_of(state);
}

}  // namespace

// The order of the tests matters. UTF-16 has to be recognised before looks_binary, because its
// ASCII characters each contain a NUL byte. The UTF-8 mark is looked for afterwards, so marked
// data with an early NUL is still binary. Empty input is an empty text, not binary.
std::optional<std::string> decode_viewer_text(std::string_view bytes, bool truncated) {
  if (bytes.empty()) return std::string();
  if (bytes.size() >= 2 && ((byte_at(bytes, 0) == 0xFF && byte_at(bytes, 1) == 0xFE) ||
                            (byte_at(bytes, 0) == 0xFE && byte_at(bytes, 1) == 0xFF)))
    return expand_tabs(decode_utf16(bytes.substr(2), byte_at(bytes, 0) == 0xFF));
  if (looks_binary(bytes)) return std::nullopt;
  if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF")) return expand_tabs(display_text(bytes.substr(3)));
  return expand_tabs(decode_plain(bytes, truncated));
}

void TextRows::clear() {
  // The capacity stays: a rebuild for a new wrap width reuses the pages
  // instead of faulting in tens of megabytes again.
  starts_.clear();
  line_checkpoints_.clear();
  text_size_ = 0;
  longest_line_ = 0;
}

// longest_line_ counts bytes while the limits count characters. A character has at least one byte,
// so this can cause a needless rebuild but cannot keep rows that would differ. Both limits matter:
// a 30-byte line cut at 25 has to be joined again for a limit of 60.
bool TextRows::same_rows_for(std::uint64_t wrap_columns) const {
  return !starts_.empty() && longest_line_ <= std::min(wrap_columns, built_columns_);
}

void TextRows::build(std::string_view text, std::uint64_t wrap_columns) {
  clear();
  // A start shares its 32 bits with two flags, so it has to fit in the low 30; text beyond that
  // gets no rows.
  if (text.size() > kOffsetMask) text = text.substr(0, kOffsetMask);
  text_size_ = text.size();
  built_columns_ = wrap_columns;
  // At least one row a line: reserved once, so 16 million rows never move.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  starts_.reserve(lines);
  auto push = [&](std::size_t start, std::uint32_t flags) {
    starts_.push_back(static_cast<std::uint32_t>(start) | flags);
  };
  const char* const base = text.data();
  const std::size_t size = text.size();
  std::size_t piece = 0;
  while (true) {
    // After a final line feed, or in an empty text, piece equals size: nothing is searched and one
    // empty last row is pushed.
    const void* hit = piece < size ? std::memchr(base + piece, '\n', size - piece) : nullptr;
    const std::size_t feed = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : size;
    std::size_t end = feed;
    // On an empty line base[end - 1] would be the line feed before it or lie outside the text,
    // hence end > piece.
    const bool dropped_return = end > piece && base[end - 1] == '\r';
    if (dropped_return) --end;
    const std::uint32_t last_flags = dropped_return ? kDroppedReturn : 0;
    longest_line_ = std::max<std::uint64_t>(longest_line_, end - piece);
    // A line has no more characters than bytes, so a small byte length proves that it fits without
    // counting.
    if (wrap_columns == kNoWrap || end - piece <= wrap_columns) {
      push(piece, last_flags);
    } else {
      std::size_t run_start = piece, characters = 0;
      for (std::size_t i = piece; i < end; ++i) {
        if ((byte_at(text, i) & 0xC0) == 0x80) continue;  // inside a character
        // Cuts when one character too many begins, so a run keeps its last character's
        // continuation bytes and exactly wrap_columns characters stay one row.
        if (characters == wrap_columns) {
          push(run_start, run_start == piece ? 0 : kContinues);
          run_start = i;
          characters = 0;
        }
        ++characters;
      }
      push(run_start, (run_start == piece ? 0 : kContinues) | last_flags);
    }
    if (!hit) break;
    piece = feed + 1;
  }
  const std::size_t count = starts_.size();
  // The line of every 1024th row, so a row's line is counted from the
  // checkpoint before it.
  line_checkpoints_.reserve(count / kCheckpointEvery + 1);
  std::uint32_t line = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && !(starts_[i] & kContinues)) ++line;
    if (i % kCheckpointEvery == 0) line_checkpoints_.push_back(line);
  }
}

// Derives the row from two neighbouring starts and their flags, then counts at most 1023 rows on
// from a checkpoint. index must be below size().
TextRow TextRows::at(std::size_t index) const {
  TextRow row;
  row.start = start_of(index);
  std::uint64_t end;
  // A new line's start has a line feed before it that belongs to neither row; a continuing row
  // starts exactly where this one ends. In "a\r\nb" row 1 starts at 3, so row 0 ends at 2, and its
  // return flag moves that to 1.
  if (index + 1 < starts_.size())
    end = (starts_[index + 1] & kContinues) ? start_of(index + 1) : start_of(index + 1) - 1;
  else
    end = text_size_;
  if ((starts_[index] & kDroppedReturn) && end > row.start) --end;
  row.end = end;
  const std::size_t block = index / kCheckpointEvery;
  std::uint32_t line = line_checkpoints_[block];
  for (std::size_t i = block * kCheckpointEvery + 1; i <= index; ++i)
    if (!(starts_[i] & kContinues)) ++line;
  row.line = line;
  return row;
}

// Bisection works because starts strictly ascend. The offset of a line feed or dropped return
// gives the row it ends.
std::size_t TextRows::row_containing(std::uint64_t offset) const {
  std::size_t low = 0, high = starts_.size();  // first row starting after offset
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (start_of(mid) <= offset)
      low = mid + 1;
    else
      high = mid;
  }
  return low == 0 ? 0 : low - 1;
}

ViewerState open_viewer(std::string_view entry_name, std::vector<std::uint8_t> data, std::uint64_t listed_size,
                        bool truncated, NodeIndex node, const ViewerState* previous) {
  ViewerState state;
  state.file_name = std::string(path_last_component(entry_name));
  // Has to come before the move below, while data still holds the bytes.
  state.text = decode_viewer_text({reinterpret_cast<const char*>(data.data()), data.size()}, truncated);
  state.data = std::move(data);
  state.size = listed_size;
  state.truncated = truncated;
  state.node = node;
  state.hex = !state.text.has_value();
  state.wrap = previous != nullptr && previous->wrap;
  return state;
}

std::vector<std::uint64_t> find_matches(std::string_view haystack, std::string_view needle) {
  std::vector<std::uint64_t> found;
  const std::size_t m = needle.size(), n = haystack.size();
  if (m == 0 || m > n) return found;
  std::string lowered(needle);
  for (char& c : lowered) c = ascii_lower(c);
  const char first_lower = lowered[0];
  const char first_upper = (first_lower >= 'a' && first_lower <= 'z') ? static_cast<char>(first_lower - 'a' + 'A')
                                                                      : first_lower;
  // Candidates come from memchr over the first byte in both cases; each is
  // checked whole. A match resumes the scan after its end.
  const char* const base = haystack.data();
  std::size_t next_lower = 0, next_upper = 0;  // where each case was last found (npos: no more)
  auto locate = [&](char c, std::size_t from) -> std::size_t {
    if (from + m > n) return std::string_view::npos;
    // The last possible start is n - m, so only starts with room for the whole needle are
    // searched: n = 4, m = 2, from = 2 leaves one byte.
    const void* hit = std::memchr(base + from, c, n - m + 1 - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - base) : std::string_view::npos;
  };
  std::size_t pos = 0;
  next_lower = locate(first_lower, 0);
  next_upper = first_upper == first_lower ? std::string_view::npos : locate(first_upper, 0);
  while (true) {
    // A hit at or after pos still holds and is kept. Searching for both cases at each candidate
    // would rescan long stretches when one case is rare.
    if (next_lower != std::string_view::npos && next_lower < pos) next_lower = locate(first_lower, pos);
    if (next_upper != std::string_view::npos && next_upper < pos) next_upper = locate(first_upper, pos);
    const std::size_t candidate = std::min(next_lower, next_upper);
    if (candidate == std::string_view::npos) break;
    std::size_t j = 1;
    while (j < m && ascii_lower(base[candidate + j]) == lowered[j]) ++j;
    if (j == m) {
      found.push_back(candidate);
      if (found.size() == kMaxFindMatches) break;
      pos = candidate + m;
    } else {
      // A failed candidate may overlap a real match, so the scan advances by one byte: "aab" in
      // "aaab" fails at 0 and matches at 1.
      pos = candidate + 1;
    }
  }
  return found;
}

// The remembered text makes repeated calls cheap. A new search starts at its first match again.
void refresh_find(ViewerState& state) {
  if (state.find_text == state.searched_text) return;
  state.searched_text = state.find_text;
  state.matches.clear();
  state.current_match = 0;
  if (state.find_text.empty()) return;
  state.matches = find_matches(haystack_of(state), state.find_text);
  state.reveal_match = !state.matches.empty();
}

void next_match(ViewerState& state) {
  if (state.matches.empty()) return;
  state.current_match = (state.current_match + 1) % state.matches.size();
  state.reveal_match = true;
}

void previous_match(ViewerState& state) {
  if (state.matches.empty()) return;
  const std::uint64_t count = state.matches.size();
  // Adding count first keeps the unsigned value from going below zero: from match 0 of 2, (0 + 2 -
  // 1) % 2 = 1.
  state.current_match = (state.current_match + count - 1) % count;
  state.reveal_match = true;
}

std::string match_counter_text(const ViewerState& state) {
  if (state.find_text.empty()) return {};
  if (state.matches.empty()) return tr("not found");
  return std::to_string(state.current_match + 1) + " / " + std::to_string(state.matches.size());
}

std::uint64_t wrap_limit(bool wrap, float view_width, float digit_width) {
  if (!wrap) return kNoWrap;
  const float columns = std::floor(view_width / std::max(digit_width, 1.0f));
  // Negated so that a NaN ends at the minimum too; the cap below keeps the conversion to an
  // integer in range.
  if (!(columns > static_cast<float>(kMinWrapColumns))) return kMinWrapColumns;
  return columns >= 1e9f ? std::uint64_t{1000000000} : static_cast<std::uint64_t>(columns);
}

void ensure_rows(ViewerState& state, std::uint64_t limit) {
  if (limit == state.wrap_columns && !state.rows.empty()) return;
  // No line reaches either limit: the rows would come out the same, so a
  // window resized with wrap on does not cut 16 million lines again.
  if (state.rows.same_rows_for(limit)) {
    // The rows are unchanged, so the measures in long_rows still fit them and stay.
    state.wrap_columns = limit;
    return;
  }
  state.wrap_columns = limit;
  state.rows.clear();
  state.long_rows.clear();
  if (state.text) state.rows.build(*state.text, limit);
}

std::size_t line_number_digits(const ViewerState& state) {
  std::uint64_t lines = 1;
  if (state.text && !state.rows.empty()) {
    // The rows already know the last line's number: no count over the text.
    const std::uint64_t last = state.rows.at(state.rows.size() - 1).line;
    lines = std::max<std::uint64_t>(1, state.text->ends_with('\n') ? last : last + 1);
  } else if (state.text) {
    const std::string& text = *state.text;
    lines = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (lines > 1 && text.ends_with('\n')) --lines;
  }
  return std::to_string(lines).size();
}

std::size_t view_row_count(const ViewerState& state) {
  // Rounds up: 19 bytes take 2 rows, and no bytes take none.
  if (state.hex) return (state.data.size() + 15) / 16;
  return state.rows.size();
}

std::optional<std::size_t> current_match_row(const ViewerState& state) {
  if (state.current_match >= state.matches.size()) return std::nullopt;
  const std::uint64_t offset = state.matches[state.current_match];
  if (state.hex) return static_cast<std::size_t>(offset / 16);
  if (state.rows.empty()) return std::nullopt;
  return state.rows.row_containing(offset);
}

HexRowTexts hex_row_texts(std::string_view data, std::size_t row) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  HexRowTexts out;
  const std::uint64_t offset = std::uint64_t{row} * 16;
  for (int shift = 28; shift >= 0; shift -= 4) out.offset += kDigits[(offset >> shift) & 0xF];
  // A short last row ends early, and a row past the data has only its offset.
  for (std::uint64_t i = offset; i < std::min<std::uint64_t>(offset + 16, data.size()); ++i) {
    const std::uint8_t b = byte_at(data, i);
    if (i - offset == 8) out.bytes += ' ';
    out.bytes += kDigits[b >> 4];
    out.bytes += kDigits[b & 0xF];
    out.bytes += ' ';
    if (b >= 0x20 && b <= 0x7E)
      out.ascii += static_cast<char>(b);
    else
      out.ascii += "\xC2\xB7";
  }
  return out;
}

std::size_t characters_between(std::string_view text, std::uint64_t from, std::uint64_t to) {
  to = std::min<std::uint64_t>(to, text.size());
  std::size_t count = 0;
  for (std::uint64_t i = from; i < to; ++i)
    if ((byte_at(text, i) & 0xC0) != 0x80) ++count;
  return count;
}

// Steps over one byte and then its continuation bytes, so from should be the start of a character.
// The result is from itself when count is 0 or from is not below to.
std::uint64_t advance_characters(std::string_view text, std::uint64_t from, std::uint64_t to, std::uint64_t count) {
  while (from < to && count > 0) {
    ++from;
    while (from < to && (byte_at(text, from) & 0xC0) == 0x80) ++from;
    --count;
  }
  return from;
}

void toggle_wrap(ViewerState& state) {
  if (!state.text || state.hex) return;
  state.wrap = !state.wrap;
  // Empty rows make the next ensure_rows rebuild, whatever limit it is given.
  state.rows.clear();
}

void toggle_hex(ViewerState& state) {
  // Binary data has no text view to switch to, so it stays hexadecimal.
  if (!state.text) return;
  state.hex = !state.hex;
  state.searched_text = std::string(1, '\0');
}

}  // namespace quobra
