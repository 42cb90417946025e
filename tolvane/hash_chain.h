#pragma once
// The chain implementations behind HashChainHolder, one per hash function,
// with the hash computed inline so that no per-position dispatch is paid.

#include <array>
#include <vector>

#include "tolvane/hash_algorithm.h"
#include "tolvane/hash_chain_holder.h"

namespace tolvane {

// Slots: stream position q has slot q - base; base starts at -8 so that slot
// 0 means "no position". Rebasing raises base by this much.
inline constexpr std::int32_t kRebaseStep = 0x7E00;
inline constexpr std::int32_t kRebaseAt = 0xFE08;

struct ShiftXorHasher {
  static constexpr unsigned kBytes = 3;
  std::uint32_t mask = 0x7FFF, shift = 5;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_shift_xor(p, mask, shift); }
};
struct ShiftXorDefaultHasher {
  static constexpr unsigned kBytes = 3;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_shift_xor_default(p); }
};
struct Packed12Hasher {
  static constexpr unsigned kBytes = 3;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_packed12(p); }
};
struct Multiply4Hasher {
  static constexpr unsigned kBytes = 4;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_multiply4(p); }
};
struct Golden4Hasher {
  static constexpr unsigned kBytes = 4;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_golden4(p); }
};
struct Random3Hasher {
  static constexpr unsigned kBytes = 3;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_random3(p); }
};
struct Crc32c4Hasher {
  static constexpr unsigned kBytes = 4;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_crc32c4(p); }
};

template <class Hasher, bool kWithThreeByteTable>
class HashChain final : public HashChainHolder {
 public:
  HashChain(const CompressorParameters& parameters, Hasher hasher);

  void update_hash(std::uint32_t len, const TolvaneInput& input) override;
  MatchResult find_match(std::uint32_t prev_len, std::uint32_t max_chain, const TolvaneInput& input) override;
  MatchResult find_match_at_next(std::uint32_t prev_len, std::uint32_t max_chain, const TolvaneInput& input) override;
  TolvaneResult<std::uint32_t> calculate_hops(const DeflateTokenReference& target, const TolvaneInput& input) override;
  TolvaneResult<std::uint32_t> hop_match(std::uint32_t len, std::uint32_t hops, const TolvaneInput& input) override;

 private:
  void file_batch(const TolvaneInput& input, std::uint32_t offset, std::uint32_t n);
  void rebase();
  std::int64_t slot_of(const TolvaneInput& input, std::uint32_t offset) const;
  // The candidates of one position in the order the compressor visits them:
  // the three-byte table's slot first (Multiply4With3), then the chain of the
  // position's hash when enough bytes are left to compute it.
  struct CandidateWalk {
    std::uint32_t current = 0;  // 0 once the candidates are exhausted
    bool in_three_byte_slot = false;
    bool has_chain = false;
    std::uint32_t chain_hash = 0;
  };
  CandidateWalk start_walk(const std::uint8_t* data, std::uint32_t offset, std::uint32_t remaining) const;
  void advance(CandidateWalk& walk) const;
  // A chain_hash for search() that stops after the first (three-byte) slot.
  static constexpr std::uint32_t kNoFourByteChain = 0xFFFFFFFFu;
  MatchResult search(const TolvaneInput& input, std::uint32_t offset, std::uint32_t prev_len, std::uint32_t max_chain,
                     std::uint32_t first_slot, std::uint32_t chain_hash);

  CompressorParameters params_;
  Hasher hash_;
  std::int64_t window_;
  std::int32_t base_ = -8;
  std::vector<std::uint16_t> head_;
  std::vector<std::uint16_t> prev_;
  std::vector<std::uint16_t> head3_;  // three-byte table of Multiply4With3
};

}  // namespace tolvane
