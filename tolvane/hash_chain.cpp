/*
 * Keeps chains of earlier positions with equal hashes and searches them for matches. update_hash
 * files positions through file_batch; find_match and find_match_at_next read them back through
 * search, which imitates a compressor's limits. calculate_hops turns a known distance into a count
 * of matching candidates, and hop_match turns the count back, both over the same candidate walk.
 * All of them share the slot tables and base_, so the rebuild must file the same positions in the
 * same order as the analysis to get the same answers.
 */
#include "tolvane/hash_chain.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

constexpr std::uint32_t kMaxMatch = 258;

// Common prefix of the bytes at a and b, at most max_len.
inline std::uint32_t match_length(const std::uint8_t* data, std::uint32_t a, std::uint32_t b, std::uint32_t max_len) {
  std::uint32_t n = 0;
  while (n + 8 <= max_len) {
    std::uint64_t x, y;
    std::memcpy(&x, data + a + n, 8);
    std::memcpy(&y, data + b + n, 8);
    // On a little-endian machine the lowest set bit of the xor lies in the first byte that
    // differs: lowest bit 17 gives 17 >> 3 = 2 more equal bytes.
    if (x != y) return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < max_len && data[a + n] == data[b + n]) ++n;
  return n;
}

std::int64_t window_of(const CompressorParameters& p) {
  return std::int64_t{1} << std::min<std::uint32_t>(p.window_bits, 15);
}

}  // namespace

// head_ has an entry for each 16-bit hash value, prev_ one for each slot, and head3_ one for each
// 15-bit result of hash_multiply3. The zero fill marks them all as empty.
template <class H, bool W3>
HashChain<H, W3>::HashChain(const CompressorParameters& parameters, H hasher)
    : params_(parameters), hash_(hasher), window_(window_of(parameters)), head_(65536, 0), prev_(65536, 0) {
  if constexpr (W3) head3_.assign(32768, 0);
}

// The byte at prefix_length has stream position pos_offset. With pos_offset 0 and the initial base
// of -8 it gets slot 8, which keeps slot 0 free as the end mark.
template <class H, bool W3>
std::int64_t HashChain<H, W3>::slot_of(const TolvaneInput& input, std::uint32_t offset) const {
  std::int64_t stream_pos = std::int64_t{input.text->pos_offset} + offset - input.text->prefix_length;
  return stream_pos - base_;
}

// Lowers all stored slots by kRebaseStep so that they keep fitting in 16 bits. A slot at or below
// the step becomes 0, which ends its chain there.
template <class H, bool W3>
void HashChain<H, W3>::rebase() {
  for (auto& e : head_) e = e < kRebaseStep ? 0 : static_cast<std::uint16_t>(e - kRebaseStep);
  if constexpr (W3) {
    for (auto& e : head3_) e = e < kRebaseStep ? 0 : static_cast<std::uint16_t>(e - kRebaseStep);
  }
  // prev_ is indexed by slot, so its entries move down as well as change value. Going upwards
  // reads each entry before it is overwritten. The stale entries left at the top are not reached,
  // because a slot is linked into a chain only when it is filed, and filing rewrites its entry.
  for (std::size_t j = 0; j < 65536 - kRebaseStep; ++j) {
    std::uint16_t e = prev_[j + kRebaseStep];
    prev_[j] = e < kRebaseStep ? 0 : static_cast<std::uint16_t>(e - kRebaseStep);
  }
  base_ += kRebaseStep;
}

// Puts n consecutive positions at the front of their chains. The caller must file in stream order,
// as the searches rely on chains that run from the newest position to the oldest.
template <class H, bool W3>
void HashChain<H, W3>::file_batch(const TolvaneInput& input, std::uint32_t offset, std::uint32_t n) {
  if (n > kMaxUpdateHashBatch) internal_failure("assertion failed: length <= MAX_UPDATE_HASH_BATCH");
  std::int64_t s = slot_of(input, offset);
  // At the threshold 0xFE08 the slot drops to 0x8008 = 32776. Slots that are lost lie at least
  // 32776 bytes back, beyond the largest window of 32768, so no reachable candidate disappears.
  if (s >= kRebaseAt) {
    rebase();
    s -= kRebaseStep;
  }
  const std::uint32_t size = input.size();
  if (offset >= size) return;
  const std::uint32_t remaining = size - offset;
  // Slot 0 is reserved and the last slot of the batch must still fit in 16 bits; a cast would
  // otherwise wrap and link to a wrong position.
  if (s <= 0 || s + n > 65536) internal_failure("slot out of range in hash chain");
  const std::uint8_t* data = input.bytes();
  constexpr unsigned k = H::kBytes;
  if (remaining >= k) {
    // Positions with fewer than k bytes after them cannot be hashed and are left out: with 5 bytes
    // remaining and k = 4, only 2 are filed.
    std::uint32_t count = std::min(n, remaining - k + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t h = hash_(data + offset + i);
      auto slot = static_cast<std::uint16_t>(s + i);
      // The old head must be saved before it is replaced. If slots 10 and 20 share a hash,
      // prev_[20] becomes 10 and head_ then points to 20.
      prev_[slot] = head_[h];
      head_[h] = slot;
    }
  }
  if constexpr (W3) {
    if (remaining >= 3) {
      std::uint32_t count = std::min(n, remaining - 2);
      // This table has no links: a newer position replaces the older one with the same three-byte
      // hash. It also takes one position more at the end of the input than the four-byte chain.
      for (std::uint32_t i = 0; i < count; ++i) head3_[hash_multiply3(data + offset + i)] = static_cast<std::uint16_t>(s + i);
    }
  }
}

// Files the positions of the token at input.pos according to the add policy, so input must not
// have advanced past the token yet. A length of 0 or 1 counts as a single position.
template <class H, bool W3>
void HashChain<H, W3>::update_hash(std::uint32_t len, const TolvaneInput& input) {
  const std::uint32_t p = input.stream_pos();
  const std::uint32_t x = input.pos;
  const AddPolicy& policy = params_.add_policy;
  if (len <= 1) {
    // Under this policy the last three positions of each 4096-byte page, 4093 to 4095, are not
    // filed; references follow the same rule below.
    if (!(policy.kind == AddPolicyKind::InsertFirstPageSafe && p % 4096 > 4092)) file_batch(input, x, 1);
    return;
  }
  switch (policy.kind) {
    case AddPolicyKind::InsertAll: file_batch(input, x, len); break;
    case AddPolicyKind::InsertAllUpTo: file_batch(input, x, len <= policy.limit ? len : 1); break;
    case AddPolicyKind::InsertFirstLastAbove:
      if (len <= policy.limit) {
        file_batch(input, x, len);
      } else {
        file_batch(input, x, 1);
        file_batch(input, x + len - 1, 1);
      }
      break;
    case AddPolicyKind::InsertFirstPageSafe:
      if (p % 4096 <= 4092) file_batch(input, x, 1);
      break;
    case AddPolicyKind::InsertFirstWrapLast:
      file_batch(input, x, 1);
      // The last position is filed too when the token starts below 32507 in its 32 KiB stretch and
      // ends at 32506 or later: start 32500 with length 10 reaches 32510, so 32509 is also filed.
      if (p % 32768 < 32507 && (p + len) % 32768 >= 32506) file_batch(input, x + len - 1, 1);
      break;
  }
}

// Looks for the longest match above prev_len, visiting at most max_chain candidates when max_chain
// is at least 1. A non-zero first_slot is tried before the chain of chain_hash and uses up one of
// those visits.
template <class H, bool W3>
MatchResult HashChain<H, W3>::search(const TolvaneInput& input, std::uint32_t offset, std::uint32_t prev_len,
                                     std::uint32_t max_chain, std::uint32_t first_slot, std::uint32_t chain_hash) {
  const std::uint8_t* data = input.bytes();
  const std::uint32_t remaining = input.size() - offset;
  const std::uint32_t max_len = std::min(remaining, kMaxMatch);
  const std::int64_t p = slot_of(input, offset) + base_;  // stream position
  // Without matches_to_start the distance stops at p - 1, so stream position 0 is not used as a
  // source.
  const std::int64_t reach = params_.matches_to_start ? p : p - 1;
  std::int64_t first_limit, later_limit;
  if (params_.far_matches) {
    first_limit = later_limit = std::min(reach, window_);
  } else {
    switch (params_.match_strategy) {
      case MatchStrategy::LiteralsOnly:
      case MatchStrategy::StoredOnly: return {MatchResultKind::NoMoreMatchesFound, {}};
      case MatchStrategy::RunLengthOnly: first_limit = later_limit = 1; break;
      default:
        // With a window of 32768, the first candidate may lie 32507 bytes back, later ones only
        // 32506.
        first_limit = std::min(reach, window_ - 261);
        later_limit = std::min(reach, window_ - 262);
        break;
    }
  }
  const std::uint32_t nice = std::min(params_.nice_length, max_len);
  // Starting from at least 2 means that a result has three bytes or more and is strictly longer
  // than the match already held.
  std::uint32_t best = std::max(prev_len, 2u);
  std::uint32_t best_dist = 0;
  const std::int64_t search_slot = slot_of(input, offset);
  std::uint32_t budget = max_chain;
  bool second_phase = false;
  std::uint32_t counter = 1;
  bool first = true;
  bool pre = first_slot != 0;
  std::uint32_t cur = pre ? first_slot : head_[chain_hash];
  for (;;) {
    if (cur == 0) break;
    std::int64_t d = search_slot - cur;
    // Candidates get older along a chain, so the first one out of reach ends the search instead of
    // being skipped.
    if (d <= 0 || d > (first ? first_limit : later_limit)) break;
    first = false;
    std::uint32_t cand = offset - static_cast<std::uint32_t>(d);
    std::uint32_t t = match_length(data, offset, cand, max_len);
    if (!second_phase) {
      // Until something longer turns up, each failure lowers the budget. From then on counter
      // rises towards what is left. With max_chain 4, one failure leaves 3, the hit sets the
      // second phase, and two more candidates bring counter to 3: four visits in all.
      if (t <= best) {
        if (--budget == 0) return {MatchResultKind::NoMoreMatchesFound, {}};
      } else {
        best = t;
        best_dist = static_cast<std::uint32_t>(d);
        if (t >= nice || budget == 1) break;
        second_phase = true;
      }
    } else {
      // Only a strictly longer match replaces the best one, so among equal lengths the candidate
      // visited first wins.
      if (t > best) {
        best = t;
        best_dist = static_cast<std::uint32_t>(d);
        if (t >= nice) break;
      }
      if (++counter == budget) break;
    }
    if (pre) {
      pre = false;
      if (chain_hash == kNoFourByteChain) break;
      cur = head_[chain_hash];
    } else {
      cur = prev_[cur];
    }
  }
  if (best_dist == 0) return {MatchResultKind::NoMoreMatchesFound, {}};
  // The length is stored less 3, so the maximum of 258 becomes 255 and fits in a byte.
  return {MatchResultKind::Success, {static_cast<std::uint8_t>(best - 3), static_cast<std::uint16_t>(best_dist)}};
}

template <class H, bool W3>
MatchResult HashChain<H, W3>::find_match(std::uint32_t prev_len, std::uint32_t max_chain, const TolvaneInput& input) {
  const std::uint32_t offset = input.pos;
  const std::uint32_t remaining = input.size() - offset;
  const std::uint8_t* data = input.bytes();
  if constexpr (W3) {
    // With exactly three bytes left only the three-byte table can hold a
    // match: the four-byte hash would read past the input.
    if (remaining == 3 && prev_len < 3) {
      std::uint32_t first_slot = head3_[hash_multiply3(data + offset)];
      if (first_slot == 0) return {MatchResultKind::NoMoreMatchesFound, {}};
      return search(input, offset, prev_len, max_chain, first_slot, kNoFourByteChain);
    }
  }
  // NoInput means that the bytes left, capped at 258, cannot give a longer match or a hash. A
  // prev_len of 258 therefore ends here whatever the input holds.
  if (std::min(remaining, kMaxMatch) < std::max(prev_len + 1, H::kBytes)) return {MatchResultKind::NoInput, {}};
  std::uint32_t first_slot = 0;
  if constexpr (W3) first_slot = head3_[hash_multiply3(data + offset)];
  return search(input, offset, prev_len, max_chain, first_slot, hash_(data + offset));
}

// Searches one byte ahead, for lazy matching, as if the current position had already been filed,
// while leaving the tables unchanged. The three-byte table is not consulted here.
template <class H, bool W3>
MatchResult HashChain<H, W3>::find_match_at_next(std::uint32_t prev_len, std::uint32_t max_chain,
                                                 const TolvaneInput& input) {
  const std::uint32_t offset = input.pos + 1;
  if (offset > input.size()) return {MatchResultKind::NoInput, {}};
  const std::uint32_t remaining = input.size() - offset;
  if (std::min(remaining, kMaxMatch) < std::max(prev_len + 1, H::kBytes)) return {MatchResultKind::NoInput, {}};
  const std::uint8_t* data = input.bytes();
  std::uint32_t h_here = hash_(data + input.pos);
  std::uint32_t h_next = hash_(data + offset);
  std::uint32_t first_slot = 0;
  // With equal hashes the current position would be the head of the chain, so it is passed as the
  // first candidate. In a run of one repeated byte this finds distance 1.
  if (h_here == h_next) {
    std::int64_t s = slot_of(input, input.pos);
    if (s <= 0 || s > 65535) internal_failure("slot out of range in hash chain");
    first_slot = static_cast<std::uint32_t>(s);
  }
  return search(input, offset, prev_len, max_chain, first_slot, h_next);
}

// Sets up the first candidate for the two hop functions, which must share this order or their
// counts would disagree. With the three-byte table, the caller must ensure that three bytes are
// readable.
template <class H, bool W3>
typename HashChain<H, W3>::CandidateWalk HashChain<H, W3>::start_walk(const std::uint8_t* data, std::uint32_t offset,
                                                                      std::uint32_t remaining) const {
  CandidateWalk walk;
  walk.has_chain = remaining >= H::kBytes;
  if constexpr (W3) {
    walk.current = head3_[hash_multiply3(data + offset)];
    walk.in_three_byte_slot = walk.current != 0;
  }
  if (!walk.has_chain && !walk.in_three_byte_slot && !W3)
    internal_failure("fewer bytes than the hash reads at a search position");
  if (walk.has_chain) walk.chain_hash = hash_(data + offset);
  if (!walk.in_three_byte_slot) walk.current = walk.has_chain ? head_[walk.chain_hash] : 0;
  return walk;
}

template <class H, bool W3>
void HashChain<H, W3>::advance(CandidateWalk& walk) const {
  if (walk.in_three_byte_slot) {
    walk.in_three_byte_slot = false;
    walk.current = walk.has_chain ? head_[walk.chain_hash] : 0;
  } else {
    walk.current = prev_[walk.current];
  }
}

// Returns the target's rank among the candidates that match at least its length. If distances 5, 9
// and 20 match 4, 2 and 6 bytes, a target of length 4 at distance 20 gives 2, because the one at 9
// is not counted.
template <class H, bool W3>
TolvaneResult<std::uint32_t> HashChain<H, W3>::calculate_hops(const DeflateTokenReference& target,
                                                             const TolvaneInput& input) {
  const std::uint32_t offset = input.pos;
  const std::uint32_t remaining = input.size() - offset;
  const std::uint32_t len = target.length();
  const std::uint32_t want = target.dist;
  if (std::min(remaining, kMaxMatch) < len) {
    return tolvane_fail(invalid_deflate_error("max_len < target_reference.len()"));
  }
  const std::uint8_t* data = input.bytes();
  const std::int64_t search_slot = slot_of(input, offset);
  // Only the start of the stream and the window limit the distance here, not the strategy or nice
  // length, so references that search would not choose can still be counted.
  const std::int64_t limit = std::min<std::int64_t>(search_slot + base_, window_);
  CandidateWalk walk = start_walk(data, offset, remaining);
  std::uint32_t count = 0;
  for (std::uint32_t visited = 0; visited < 65535 && walk.current != 0; ++visited) {
    std::int64_t d = search_slot - walk.current;
    if (d <= 0 || d > limit) break;
    if (match_length(data, offset, offset - static_cast<std::uint32_t>(d), len) >= len) ++count;
    // Once the walk is past the wanted distance, the target was not filed in this chain, and the
    // result is MatchNotFound.
    if (d >= want) {
      if (d == want) return count;
      break;
    }
    advance(walk);
  }
  return tolvane_fail(new_located_error(ReconstructionErrorCode::MatchNotFound, "no match found"));
}

// The inverse of calculate_hops: in its example, length 4 and 2 hops lead back to distance 20. The
// tables must be in the same state as when the hops were counted. Counting starts at 1, so 0 hops
// fails like a count that the chain cannot reach.
template <class H, bool W3>
TolvaneResult<std::uint32_t> HashChain<H, W3>::hop_match(std::uint32_t len, std::uint32_t hops,
                                                        const TolvaneInput& input) {
  const std::uint32_t offset = input.pos;
  const std::uint32_t remaining = input.size() - offset;
  if (std::min(remaining, kMaxMatch) < len || len < 3) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::RecompressFailed, "not enough data left to match"));
  }
  const std::uint8_t* data = input.bytes();
  const std::int64_t search_slot = slot_of(input, offset);
  const std::int64_t limit = std::min<std::int64_t>(search_slot + base_, window_);
  CandidateWalk walk = start_walk(data, offset, remaining);
  std::uint32_t count = 0;
  while (walk.current != 0) {
    std::int64_t d = search_slot - walk.current;
    if (d <= 0 || d > limit) break;
    if (match_length(data, offset, offset - static_cast<std::uint32_t>(d), len) >= len) {
      if (++count == hops) return static_cast<std::uint32_t>(d);
    }
    advance(walk);
  }
  return tolvane_fail(new_located_error(ReconstructionErrorCode::RecompressFailed, "no match found"));
}

namespace {

// The chain of the None algorithm: nothing filed, nothing found.
class EmptyChain final : public HashChainHolder {
 public:
  void update_hash(std::uint32_t, const TolvaneInput&) override {}
  MatchResult find_match(std::uint32_t, std::uint32_t, const TolvaneInput&) override {
    return {MatchResultKind::NoMoreMatchesFound, {}};
  }
  MatchResult find_match_at_next(std::uint32_t, std::uint32_t, const TolvaneInput&) override {
    return {MatchResultKind::NoMoreMatchesFound, {}};
  }
  // Without a chain there is nothing to count, so asking for hops under None is a caller's error
  // and not a failed result.
  TolvaneResult<std::uint32_t> calculate_hops(const DeflateTokenReference&, const TolvaneInput&) override {
    internal_failure("not implemented");
  }
  TolvaneResult<std::uint32_t> hop_match(std::uint32_t, std::uint32_t, const TolvaneInput&) override {
    internal_failure("not implemented");
  }
};

}  // namespace

std::unique_ptr<HashChainHolder> new_hash_chain_holder(const CompressorParameters& p) {
  const HashAlgorithm& a = p.hash_algorithm;
  switch (a.tag) {
    case HashAlgorithmTag::None: return std::make_unique<EmptyChain>();
    case HashAlgorithmTag::ShiftXor:
      // The usual zlib setting gets the class with constant shifts; it yields the same hashes as
      // the general one.
      if (a.mask == 0x7FFF && a.shift == 5) {
        return std::make_unique<HashChain<ShiftXorDefaultHasher, false>>(p, ShiftXorDefaultHasher{});
      }
      return std::make_unique<HashChain<ShiftXorHasher, false>>(p, ShiftXorHasher{a.mask, a.shift});
    case HashAlgorithmTag::Packed12: return std::make_unique<HashChain<Packed12Hasher, false>>(p, Packed12Hasher{});
    case HashAlgorithmTag::Multiply4: return std::make_unique<HashChain<Multiply4Hasher, false>>(p, Multiply4Hasher{});
    case HashAlgorithmTag::Multiply4With3:
      return std::make_unique<HashChain<Multiply4Hasher, true>>(p, Multiply4Hasher{});
    case HashAlgorithmTag::GoldenMultiply4: return std::make_unique<HashChain<Golden4Hasher, false>>(p, Golden4Hasher{});
    case HashAlgorithmTag::RandomTable3: return std::make_unique<HashChain<Random3Hasher, false>>(p, Random3Hasher{});
    case HashAlgorithmTag::Crc32c4: return std::make_unique<HashChain<Crc32c4Hasher, false>>(p, Crc32c4Hasher{});
  }
  return std::make_unique<EmptyChain>();
}

// The member templates are defined in this source file, so users of the header need these
// instantiations to link. A new hasher needs a line here and a case in the factory above.
template class HashChain<ShiftXorHasher, false>;
template class HashChain<ShiftXorDefaultHasher, false>;
template class HashChain<Packed12Hasher, false>;
template class HashChain<Multiply4Hasher, false>;
template class HashChain<Multiply4Hasher, true>;
template class HashChain<Golden4Hasher, false>;
template class HashChain<Random3Hasher, false>;
template class HashChain<Crc32c4Hasher, false>;

}  // namespace tolvane
