#pragma once
// Rows of the text view too long to lay out whole: one line of a megabyte
// or more would take seconds and gigabytes a frame. Such a row is cut into
// pieces that lay out alone as they do inside the row (textshape's
// paragraph pieces), and the pieces are measured in order from the row's
// start as far as the view has gone; what lies beyond counts one digit
// width a character until it is measured. A frame lays out only the pieces
// it shows, at the place the measured widths give them, so the row reads
// and scrolls as if laid out whole, in either direction.
//
// Distances along a row ("depths") are in points from its start edge: the
// left edge of a left-to-right row, the right edge of a right-to-left one.
// Plain state of the window thread.

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "textshape/text_paragraphs.h"

namespace quobra {

// Rows of more bytes than this are laid out piece by piece.
inline constexpr std::uint64_t kLongRowBytes = 4096;

// A piece's width in points, laid out alone in the row's direction.
using PieceWidth = std::function<double(std::string_view piece)>;

class LongRow {
 public:
  // Bytes [start, end) of `text`, read in `direction`.
  LongRow(std::string_view text, std::uint64_t start, std::uint64_t end, TextDirection direction);

  TextDirection direction() const { return direction_; }

  // Measures further pieces, in order, until the measured part reaches
  // `depth` or the row's end, measuring no more than `budget` bytes (one
  // piece at least when any is wanted); the bytes measured. `text` is the
  // text the row was made for.
  std::uint64_t measure_to(std::string_view text, double depth, std::uint64_t budget, const PieceWidth& width);
  // Whether the measured part reaches `depth` or the row's end.
  bool measured_to(double depth) const;

  // The row's width: the measured pieces, and beyond them the width the
  // measured characters take on average each (`digit` before any is).
  double width(double digit) const;

  // What to lay out to show the depths [from, to): whole measured pieces
  // where they reach, and beyond them the characters that the average width
  // of width() would put there. `depth` is where byte `start` stands.
  struct Stretch {
    std::uint64_t start = 0, end = 0;
    double depth = 0;
  };
  Stretch stretch(std::string_view text, double from, double to, double digit) const;

 private:
  std::uint64_t piece_start(std::size_t piece) const { return piece == 0 ? start_ : ends_[piece - 1]; }
  std::uint64_t measured_end() const { return ends_.empty() ? start_ : ends_.back(); }
  double per_character(double digit) const;

  std::uint64_t start_, end_;
  TextDirection direction_;
  std::uint64_t characters_ = 0;           // of the whole row
  std::uint64_t measured_characters_ = 0;  // of the measured pieces
  std::vector<std::uint64_t> ends_;        // of the measured pieces, ascending
  std::vector<double> depths_{0.0};        // where each piece starts; last: where the measured part ends
};

// What measured widths hold for: the faces' generation and the pixels per
// point they were laid out at.
struct MeasureKey {
  std::uint64_t fonts = 0;
  float pixels_per_point = 0;
  bool operator==(const MeasureKey&) const = default;
};

// The long rows of one view, by the byte their row starts at. Rows made for
// other rows (another wrap limit) must be dropped with clear().
class LongRows {
 public:
  // The row's measures, made when first asked for; all are dropped first
  // when `key` differs from the one they were measured under.
  LongRow& row(std::string_view text, std::uint64_t start, std::uint64_t end, TextDirection direction,
               const MeasureKey& key);
  void clear() { rows_.clear(); }

 private:
  MeasureKey key_;
  std::unordered_map<std::uint64_t, LongRow> rows_;
};

}  // namespace quobra
