// A long row measured piece by piece: as far as the view asks and the
// frame's budget allows, its width from what is measured, the stretch a
// view lays out, and measures dropped with the rows or the faces.

#include <gtest/gtest.h>

#include <string>

#include "oxtel/viewer/long_rows.h"
#include "oxtel/viewer/text_viewer.h"

namespace quobra {
namespace {

// Two points a byte: every piece's width tells where it lies.
double two_a_byte(std::string_view piece) { return 2.0 * static_cast<double>(piece.size()); }

TEST(LongRows, MeasuredAsFarAsAskedWithinTheBudget) {
  std::string text = "lead\n";
  for (int i = 0; text.size() < 100'000; ++i) text += "word" + std::to_string(i) + ' ';
  const std::uint64_t start = 5, end = text.size();
  LongRow row(text, start, end, TextDirection::LeftToRight);
  std::size_t pieces = 0;
  const PieceWidth counted = [&](std::string_view piece) {
    ++pieces;
    EXPECT_EQ(piece.back(), ' ') << "cut after a space";
    return two_a_byte(piece);
  };
  EXPECT_EQ(row.width(3), 3.0 * static_cast<double>(end - start)) << "nothing measured: a digit a character";
  const std::uint64_t spent = row.measure_to(text, 1000, 1 << 20, counted);
  EXPECT_TRUE(row.measured_to(1000));
  EXPECT_LE(spent, 500u + 512u) << "no further than one piece past the depth asked for";
  EXPECT_EQ(row.width(3), 2.0 * static_cast<double>(end - start)) << "the rest at the measured average";
  EXPECT_EQ(row.measure_to(text, 1000, 1 << 20, counted), 0u);

  pieces = 0;
  EXPECT_LE(row.measure_to(text, 1e9, 4096, counted), 4096u + 512u);
  EXPECT_FALSE(row.measured_to(1e9));
  EXPECT_GT(pieces, 4u);
  EXPECT_GT(row.measure_to(text, 1e9, 0, counted), 0u) << "one piece even without budget";

  // Where it is measured, a stretch is whole pieces around the depths
  // asked for; beyond, characters at the average; past the end, nothing.
  const LongRow::Stretch near = row.stretch(text, 700, 900, 3);
  EXPECT_LE(near.start, start + 350);
  EXPECT_GE(near.end, start + 450);
  EXPECT_DOUBLE_EQ(near.depth, 2.0 * static_cast<double>(near.start - start));
  EXPECT_EQ(text[near.start - 1], ' ');
  const LongRow::Stretch far = row.stretch(text, 150'000, 151'000, 3);
  EXPECT_EQ(far.start, start + 75'000);
  EXPECT_DOUBLE_EQ(far.depth, 150'000);
  EXPECT_EQ(far.end, far.start + 501);
  const LongRow::Stretch past = row.stretch(text, 1e7, 1e7 + 1000, 3);
  EXPECT_EQ(past.start, end);
  EXPECT_EQ(past.end, end);
  EXPECT_EQ(row.stretch(text, 500, 500, 3).end, row.stretch(text, 500, 500, 3).start);
}

TEST(LongRows, MeasuresGoWithTheRowsAndTheFaces) {
  std::string line;
  while (line.size() < 20'000) line += "حزمة ملفات ";
  ViewerState state = open_viewer("a.txt", std::vector<std::uint8_t>(line.begin(), line.end()), line.size(), false, 1,
                                  nullptr);
  ensure_rows(state, kNoWrap);
  const TextRow row = state.rows.at(0);
  const MeasureKey key{1, 1.0f};
  auto measured = [&](const MeasureKey& k) {
    return state.long_rows.row(*state.text, row.start, row.end, TextDirection::RightToLeft, k).measured_to(10);
  };
  state.long_rows.row(*state.text, row.start, row.end, TextDirection::RightToLeft, key)
      .measure_to(*state.text, 100, 1 << 20, two_a_byte);
  EXPECT_TRUE(measured(key));
  EXPECT_FALSE(measured({2, 1.0f})) << "other faces";
  state.long_rows.row(*state.text, row.start, row.end, TextDirection::RightToLeft, key)
      .measure_to(*state.text, 100, 1 << 20, two_a_byte);
  EXPECT_FALSE(measured({1, 2.0f})) << "another pixel density";
  state.long_rows.row(*state.text, row.start, row.end, TextDirection::RightToLeft, key)
      .measure_to(*state.text, 100, 1 << 20, two_a_byte);
  ensure_rows(state, 40);
  ensure_rows(state, kNoWrap);
  EXPECT_FALSE(measured(key)) << "rows built anew";
}

}  // namespace
}  // namespace quobra
