/*
 * Records how a real block header differs from the one predicted from the block's frequencies. The
 * differences go out in a fixed order: literal count, distance count, two per run-length code,
 * then the code-length code. rebuild_tree reads them in that same order, so a push added or moved
 * here needs the matching read there.
 */
#include "tolvane/tree_predictor.h"

namespace tolvane {

namespace {
using Ctx = CorrectionContext;

std::array<std::uint16_t, 19> code_length_symbol_counts(const std::vector<TreeCode>& codes) {
  std::array<std::uint16_t, 19> counts{};
  for (const TreeCode& tc : codes) {
    // A plain code counts under the length it carries, a repeat code under its own number.
    unsigned sym = tc.kind == 0 ? tc.value : tc.kind;
    if (sym >= 19) internal_failure("code length symbol out of range");
    ++counts[sym];
  }
  return counts;
}
}  // namespace

void analyse_tree(const SymbolFrequencies& freq, const DynamicHuffmanHeader& h, CorrectionEncoder& encoder) {
  std::vector<std::uint8_t> lit = compute_code_lengths(freq.literal, 15);
  encoder.push(Ctx::LiteralCodeCountDelta, encode_difference(h.num_literals, static_cast<std::uint32_t>(lit.size())));
  // Padded with zeros or cut, so that positions in s line up with the header's codes.
  lit.resize(h.num_literals, 0);
  std::vector<std::uint8_t> dist = compute_code_lengths(freq.distance, 15);
  encoder.push(Ctx::DistanceCodeCountDelta,
               encode_difference(h.num_distances, static_cast<std::uint32_t>(dist.size())));
  dist.resize(h.num_distances, 0);
  std::vector<std::uint8_t> s = std::move(lit);
  s.insert(s.end(), dist.begin(), dist.end());

  std::size_t covered = 0;
  for (const TreeCode& tc : h.tree_codes) covered += tc.kind == 0 ? 1 : tc.value;
  // The number of codes is not pushed; the rebuild stops once all lengths are covered, so the sum
  // must match exactly.
  if (covered != s.size()) {
    internal_failure("target_codes RLE encoding should sum to the same length as sym_bit_len");
  }
  std::size_t i = 0;
  bool has_prev = false;
  std::uint8_t prev = 0;
  for (const TreeCode& tc : h.tree_codes) {
    // Predictions use the computed lengths, but i advances by the header's real codes, which the
    // rebuild also knows at this point.
    std::uint8_t predicted = predict_tree_code_kind(s, i, has_prev, prev);
    encoder.push(Ctx::TreeCodeKindDelta, encode_difference(tc.kind, predicted));
    std::uint8_t cur = s[i];
    if (tc.kind == 0) {
      encoder.push(Ctx::PlainLengthDelta, encode_difference(tc.value, cur));
      i += 1;
    } else {
      encoder.push(Ctx::RepeatCountDelta, encode_difference(tc.value, predict_tree_code_value(s, i, tc.kind)));
      i += tc.value;
    }
    has_prev = true;
    prev = cur;
  }
  auto counts = code_length_symbol_counts(h.tree_codes);
  std::vector<std::uint8_t> cl = compute_code_lengths(counts, 7);
  // Must come before the resize, because the prediction depends on the size of cl.
  encoder.push(Ctx::CodeLengthCodes, encode_difference(h.num_code_length_codes, predict_code_length_code_count(cl)));
  cl.resize(19, 0);
  for (std::uint32_t j = 0; j < h.num_code_length_codes; ++j) {
    unsigned sym = kCodeLengthOrder[j];
    encoder.push(Ctx::CodeLengthCodes, encode_difference(h.code_length_code_lengths[sym], cl[sym]));
  }
}

}  // namespace tolvane
