/*
 * A row grows a table of piece ends and the depths where they fall, and answers width and range
 * queries from it. Past the table's end it estimates with the average width of the characters
 * measured so far. Measuring is separate from querying, so callers choose how much work to spend
 * before asking for a stretch. The collection keeps rows by start byte and drops them when the
 * measuring key changes.
 */
#include "oxtel/viewer/long_rows.h"

#include <algorithm>
#include <cmath>

#include "oxtel/viewer/text_viewer.h"

namespace quobra {

namespace {

// Pieces this long lay out in well under a millisecond, and a frame shows
// a few of them.
constexpr std::size_t kPieceMinBytes = 128;
constexpr std::size_t kPieceMaxBytes = 512;

// Characters of `digit` points each that cover `distance`, and one more.
std::uint64_t characters_covering(double distance, double digit) {
  if (!(distance > 0)) return 0;
  // For 1000 points at 2 points each this gives 501.
  const double count = std::ceil(distance / digit) + 1;
  // Capped before the cast, as converting a double too large for the integer type is undefined.
  return count >= 1e18 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(count);
}

}  // namespace

LongRow::LongRow(std::string_view text, std::uint64_t start, std::uint64_t end, TextDirection direction)
    : start_(start), end_(end), direction_(direction), characters_(characters_between(text, start, end)) {}

std::uint64_t LongRow::measure_to(std::string_view text, double depth, std::uint64_t budget,
                                  const PieceWidth& width) {
  const std::string_view row = text.substr(start_, end_ - start_);
  std::uint64_t spent = 0;
  // The budget is checked before each piece, so the last one may overrun it by up to its own
  // length.
  while (!measured_to(depth) && (spent == 0 || spent < budget)) {
    const std::uint64_t from = measured_end();
    const std::uint64_t to =
        start_ + paragraph_piece_end(row, from - start_, direction_, kPieceMinBytes, kPieceMaxBytes);
    // Negative widths count as zero, which keeps the depths ascending for the binary searches in
    // stretch().
    depths_.push_back(depths_.back() + std::max(0.0, width(text.substr(from, to - from))));
    ends_.push_back(to);
    measured_characters_ += characters_between(text, from, to);
    spent += to - from;
  }
  return spent;
}

bool LongRow::measured_to(double depth) const { return depths_.back() >= depth || measured_end() >= end_; }

double LongRow::per_character(double digit) const {
  if (measured_characters_ == 0 || !(depths_.back() > 0)) return digit;
  return depths_.back() / static_cast<double>(measured_characters_);
}

double LongRow::width(double digit) const {
  // With 100 of 1000 characters measured at 200 points, the remaining 900 add 1800, making 2000.
  return depths_.back() + per_character(digit) * static_cast<double>(characters_ - measured_characters_);
}

LongRow::Stretch LongRow::stretch(std::string_view text, double from, double to, double digit) const {
  from = std::max(from, 0.0);
  if (!(to > from)) return {start_, start_, 0};
  const double measured = depths_.back();
  const std::uint64_t frontier = measured_end();
  const double each = per_character(digit);
  Stretch s;
  if (from < measured) {
    // From the last measured piece that starts at or before `from`...
    const auto pieces = static_cast<std::ptrdiff_t>(ends_.size());
    // With depths 0, 100, 250, 400 and a range of 120 to 300, this finds piece 1 at depth 100, and
    // the search below ends the stretch with the piece reaching 400.
    const auto first = std::upper_bound(depths_.begin(), depths_.begin() + pieces, from) - depths_.begin() - 1;
    s.start = piece_start(static_cast<std::size_t>(first));
    s.depth = depths_[static_cast<std::size_t>(first)];
    if (to <= measured) {
      // ...to the first that ends at or after `to`...
      const auto last = std::lower_bound(depths_.begin() + first + 1, depths_.end(), to) - depths_.begin();
      s.end = ends_[static_cast<std::size_t>(last - 1)];
    } else {
      // ...or on past the measured part.
      s.end = advance_characters(text, frontier, end_, characters_covering(to - measured, each));
    }
    return s;
  }
  // Rounds down to whole characters, and the depth is taken from the rounded count: 50 points past
  // the frontier at 4 each skips 12 and starts at 48, just before `from`.
  const auto skip = static_cast<std::uint64_t>(std::min((from - measured) / each, 1e18));
  s.start = advance_characters(text, frontier, end_, skip);
  s.depth = measured + each * static_cast<double>(skip);
  s.end = advance_characters(text, s.start, end_, characters_covering(to - s.depth, each));
  return s;
}

LongRow& LongRows::row(std::string_view text, std::uint64_t start, std::uint64_t end, TextDirection direction,
                       const MeasureKey& key) {
  if (!(key == key_)) {
    rows_.clear();
    key_ = key;
  }
  // An existing entry is returned with its measures and the other arguments are ignored, so rows
  // cut differently need clear() first.
  return rows_.try_emplace(start, text, start, end, direction).first->second;
}

}  // namespace quobra
