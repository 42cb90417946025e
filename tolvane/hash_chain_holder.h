#pragma once
// The hash chains and match finder that the token predictor replays a
// compressor with. Analysis and rebuild drive one chain each with the same
// calls in the same order over the same plain text, so every rule of the
// search (limits, budgets, tie-breaks) is part of the reconstruction format.
//
// A chain belongs to one stream and one thread; the PlainText behind the
// inputs passed to it must outlive every call.

#include <cstdint>
#include <memory>

#include "tolvane/deflate/deflate_format.h"
#include "tolvane/plain_text.h"
#include "tolvane/reconstruction_record_format.h"
#include "tolvane/tolvane_error.h"

namespace tolvane {

enum class MatchResultKind : std::uint8_t { Success, NoInput, NoMoreMatchesFound };

struct MatchResult {
  MatchResultKind kind = MatchResultKind::NoMoreMatchesFound;
  DeflateTokenReference reference;
  bool ok() const { return kind == MatchResultKind::Success; }
};

// The most positions one filing may enter.
inline constexpr std::uint32_t kMaxUpdateHashBatch = 384;

class HashChainHolder {
 public:
  virtual ~HashChainHolder() = default;
  HashChainHolder() = default;
  HashChainHolder(const HashChainHolder&) = delete;
  HashChainHolder& operator=(const HashChainHolder&) = delete;

  // Files the positions of a token of length len starting at input.pos, as
  // the add policy selects them.
  virtual void update_hash(std::uint32_t len, const TolvaneInput& input) = 0;
  // The best reference at input.pos longer than prev_len within max_chain
  // candidates (0: no limit).
  virtual MatchResult find_match(std::uint32_t prev_len, std::uint32_t max_chain, const TolvaneInput& input) = 0;
  // The same search at input.pos + 1, as if input.pos had been filed.
  virtual MatchResult find_match_at_next(std::uint32_t prev_len, std::uint32_t max_chain,
                                         const TolvaneInput& input) = 0;
  // Rank (from 1) of target among the candidates matching its length.
  virtual TolvaneResult<std::uint32_t> calculate_hops(const DeflateTokenReference& target,
                                                      const TolvaneInput& input) = 0;
  // Distance of the hops-th candidate matching len bytes; inverse of calculate_hops.
  virtual TolvaneResult<std::uint32_t> hop_match(std::uint32_t len, std::uint32_t hops, const TolvaneInput& input) = 0;
};

// The chain for parameters.hash_algorithm (None gives the empty chain).
std::unique_ptr<HashChainHolder> new_hash_chain_holder(const CompressorParameters& parameters);

}  // namespace tolvane
