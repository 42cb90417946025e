/*
 * Predicts the next token as the stream's compressor would have chosen it, by searching the hash
 * chain at the current position and, with lazy matching, at the next one too. A match found one
 * byte ahead can be kept in lazy_match_ for the following call, so calls must go in stream order,
 * with the input advanced in between.
 */
#include "tolvane/token_predictor.h"

#include <fmt/format.h>

namespace tolvane {

std::uint32_t block_kind_number(DeflateBlockKind kind) {
  switch (kind) {
    // recreate_block maps these numbers back to kinds, and records hold differences between them,
    // so they must not change.
    case DeflateBlockKind::DynamicHuffman: return 0;
    case DeflateBlockKind::Stored: return 1;
    case DeflateBlockKind::StaticHuffman: return 2;
  }
  return 0;
}

TokenPredictor::TokenPredictor(const CompressorParameters& parameters)
    : params_(parameters), chain_(new_hash_chain_holder(parameters)), block_token_limit_(parameters.block_token_limit) {}

DeflateBlockKind TokenPredictor::predicted_kind() const {
  switch (params_.static_usage) {
    case StaticUsage::AllStatic: return DeflateBlockKind::StaticHuffman;
    case StaticUsage::AllStored: return DeflateBlockKind::Stored;
    default: return DeflateBlockKind::DynamicHuffman;
  }
}

TokenPrediction TokenPredictor::predict_token(const TolvaneInput& input) {
  const std::uint32_t p = input.stream_pos();
  const std::uint32_t r = input.remaining();
  // A literal is certain with under 3 bytes left, the shortest Deflate match, or at the start,
  // where nothing lies behind. The page-safe policy adds offsets 4093 to 4095 of each 4096-byte
  // page.
  if (r < 3 || p == 0 || (params_.add_policy.kind == AddPolicyKind::InsertFirstPageSafe && p % 4096 > 4092)) {
    return {};
  }
  DeflateTokenReference candidate;
  // This match was found from the previous position, perhaps with a shortened chain, so a fresh
  // search could give another answer.
  if (lazy_pending_) {
    candidate = lazy_match_;
    lazy_pending_ = false;
  } else {
    MatchResult m = chain_->find_match(0, params_.max_chain, input);
    if (!m.ok()) return {};
    candidate = m.reference;
  }
  const std::uint32_t len = candidate.length();
  if (len == 3 && candidate.dist > params_.max_distance_len3) return {};
  // A better match needs one literal plus len + 1 bytes: for len 5, 7 bytes must remain.
  if (params_.lazy_match && len < params_.lazy_match->max_lazy && r >= len + 2) {
    // A match that is already good gets a quarter of the search: a max_chain of 128 becomes 32.
    std::uint32_t chain = params_.zlib_compatible && len >= params_.lazy_match->good_length ? params_.max_chain >> 2
                                                                                            : params_.max_chain;
    MatchResult next = chain_->find_match_at_next(len, chain, input);
    if (next.ok() && next.reference.length() > len) {
      if (params_.zlib_compatible) {
        lazy_pending_ = true;
        lazy_match_ = next.reference;
      }
      return {};
    }
  }
  return {true, candidate};
}

TolvaneResult<DeflateTokenReference> TokenPredictor::repredict_reference(const TolvaneInput& input) {
  if (input.stream_pos() == 0 || input.remaining() < 3) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::PredictionFailure,
                                          "Not enough space left to find a reference"));
  }
  // A reference is taken here after all, so the match kept for the next byte no longer applies.
  lazy_pending_ = false;
  MatchResult m = chain_->find_match(0, params_.max_chain, input);
  if (m.ok()) return m.reference;
  // The usual depth found nothing, yet the stream has a reference, so look deeper before giving
  // up.
  m = chain_->find_match(0, 4096, input);
  if (m.ok()) return m.reference;
  return tolvane_fail(new_located_error(
      ReconstructionErrorCode::PredictionFailure,
      fmt::format("Didnt find a match {}", m.kind == MatchResultKind::NoInput ? "NoInput" : "NoMoreMatchesFound")));
}

}  // namespace tolvane
