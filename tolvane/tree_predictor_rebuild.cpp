/*
 * Rebuilds a block header by repeating the predictions of analyse_tree and applying the stored
 * differences. Both sides walk the same length sequence with the same position and previous
 * length, so each read meets the prediction it was made for. Values that leave the ranges checked
 * here end the call with RecompressFailed and no header is returned.
 */
#include "tolvane/tree_predictor.h"

namespace tolvane {

namespace {
using Ctx = CorrectionContext;

// Called without an argument, so the default captures the line of the check that failed.
TolvaneError reconstruction_failed(std::source_location where = std::source_location::current()) {
  return new_located_error(ReconstructionErrorCode::RecompressFailed, "Reconstruction failed", where);
}

// The last case stands for kind 18; the caller has already ruled out other kinds.
bool repeat_count_valid(std::uint8_t kind, std::uint32_t count) {
  switch (kind) {
    case 16: return count >= 3 && count <= 6;
    case 17: return count >= 3 && count <= 10;
    default: return count >= 11 && count <= 138;
  }
}
}  // namespace

TolvaneResult<DynamicHuffmanHeader> rebuild_tree(const SymbolFrequencies& freq, CorrectionDecoder& decoder) {
  DynamicHuffmanHeader h;
  std::vector<std::uint8_t> lit = compute_code_lengths(freq.literal, 15);
  h.num_literals = apply_difference(static_cast<std::uint32_t>(lit.size()), decoder.read(Ctx::LiteralCodeCountDelta));
  // Damaged corrections may ask for any count; Deflate allows 257..288 and 1..32.
  if (h.num_literals < 257 || h.num_literals > 288) return tolvane_fail(reconstruction_failed());
  // The check before this line bounds the size, so a damaged count cannot ask for a huge vector.
  lit.resize(h.num_literals, 0);
  std::vector<std::uint8_t> dist = compute_code_lengths(freq.distance, 15);
  h.num_distances = apply_difference(static_cast<std::uint32_t>(dist.size()), decoder.read(Ctx::DistanceCodeCountDelta));
  if (h.num_distances < 1 || h.num_distances > 32) return tolvane_fail(reconstruction_failed());
  dist.resize(h.num_distances, 0);
  std::vector<std::uint8_t> s = std::move(lit);
  s.insert(s.end(), dist.begin(), dist.end());

  std::array<std::uint16_t, 19> counts{};
  std::size_t i = 0;
  bool has_prev = false;
  std::uint8_t prev = 0;
  // Ends without a stored code count. Each pass moves i by at least 1, as accepted repeats cover
  // three or more lengths.
  while (i < s.size()) {
    std::uint8_t predicted = predict_tree_code_kind(s, i, has_prev, prev);
    std::uint32_t kind = apply_difference(predicted, decoder.read(Ctx::TreeCodeKindDelta));
    std::uint8_t cur = s[i];
    TreeCode tc;
    if (kind == 0) {
      std::uint32_t value = apply_difference(cur, decoder.read(Ctx::PlainLengthDelta)) & 0xFF;
      if (value > 15) return tolvane_fail(reconstruction_failed());
      tc = {0, static_cast<std::uint8_t>(value)};
      i += 1;
      ++counts[value];
    } else if (kind == 16 || kind == 17 || kind == 18) {
      auto k8 = static_cast<std::uint8_t>(kind);
      std::uint32_t value =
          apply_difference(predict_tree_code_value(s, i, k8), decoder.read(Ctx::RepeatCountDelta)) & 0xFF;
      // With 4 lengths left, a repeat of 6 is refused. This keeps i from passing the end, so the
      // codes cover s exactly.
      if (!repeat_count_valid(k8, value) || value > s.size() - i) return tolvane_fail(reconstruction_failed());
      tc = {k8, static_cast<std::uint8_t>(value)};
      i += value;
      // Tallied by the same rule as code_length_symbol_counts, since both sides must feed equal
      // counts into the code-length code.
      ++counts[kind];
    } else {
      return tolvane_fail(reconstruction_failed());
    }
    h.tree_codes.push_back(tc);
    has_prev = true;
    // Holds the predicted length where this code began, not the decoded value, just as the
    // analysis does.
    prev = cur;
  }
  std::vector<std::uint8_t> cl = compute_code_lengths(counts, 7);
  // Read before cl is padded to 19 entries, since padding would change the predicted count.
  h.num_code_length_codes = apply_difference(predict_code_length_code_count(cl), decoder.read(Ctx::CodeLengthCodes));
  if (h.num_code_length_codes < 4 || h.num_code_length_codes > 19) return tolvane_fail(reconstruction_failed());
  cl.resize(19, 0);
  for (std::uint32_t j = 0; j < h.num_code_length_codes; ++j) {
    unsigned sym = kCodeLengthOrder[j];
    std::uint32_t len = apply_difference(cl[sym], decoder.read(Ctx::CodeLengthCodes)) & 0xFF;
    // Deflate stores these lengths in 3 bits, so 7 is the largest that can be written.
    if (len > 7) return tolvane_fail(reconstruction_failed());
    h.code_length_code_lengths[sym] = static_cast<std::uint8_t>(len);
  }
  return h;
}

}  // namespace tolvane
