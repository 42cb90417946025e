/*
 * Infers compressor settings from a token stream. estimate_compressor_params gathers statistics,
 * derives the add policy, and lets race_candidates replay the tokens through several simulated
 * hash chains that share this policy. Candidates that cannot explain a reference drop out, and
 * apply_race turns the shallowest survivor's depth into chain, length and lazy settings.
 * estimate_alternatives starts from a finished estimate and proposes variants that the evidence
 * leaves open, racing again where the policy itself is in doubt.
 */
#include "tolvane/estimator/compression_level_estimator.h"

#include <algorithm>
#include <bit>
#include <fmt/format.h>
#include <memory>

#include "tolvane/estimator/add_policy_estimator.h"
#include "tolvane/hash_algorithm.h"

namespace tolvane {

// Rows 0 to 5 hold the settings of zlib's lazy levels 4 to 9, rows 6 to 8 those of its fast levels
// 1 to 3. apply_race and estimate_alternatives pick rows by index, so the order must stay.
const LevelRow kLevelRows[9] = {
    {16, 16, LazyMatch{4, 4}},      {32, 32, LazyMatch{8, 16}},     {128, 128, LazyMatch{8, 16}},
    {128, 256, LazyMatch{8, 32}},   {258, 1024, LazyMatch{32, 128}}, {258, 4096, LazyMatch{32, 258}},
    {8, 4, std::nullopt},           {16, 8, std::nullopt},           {32, 32, std::nullopt},
};

namespace {

// One simulated hash-chain matcher.
class CandidateEstimator {
 public:
  // The plain text is not copied and must outlive the estimator.
  explicit CandidateEstimator(const std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}
  virtual ~CandidateEstimator() = default;
  CandidateEstimator(const CandidateEstimator&) = delete;
  CandidateEstimator& operator=(const CandidateEstimator&) = delete;

  // Inserts the positions of a token of n bytes at p as the policy selects.
  void update(const AddPolicy& policy, std::uint32_t n, std::uint32_t p) {
    const std::uint32_t w = end_rule_bytes();
    auto single = [&](std::uint32_t q) {
      // At least one byte more than the end rule must remain from q, which also keeps the hash
      // inside the data.
      if (q < size_ && size_ - q >= w + 1) insert(q);
    };
    auto all = [&]() {
      // Applies the same end rule to the last position, p + n - 1. If that one fails, no position
      // of the token is inserted: with w 3 and n 10, 13 bytes must remain from p.
      if (p < size_ && size_ - p > n + w - 1) {
        for (std::uint32_t i = 0; i < n; ++i) insert(p + i);
      }
    };
    // Literals and stored bytes arrive with n 1. Here the policies differ only in the page rule,
    // which skips offsets 4093 to 4095 of a 4096-byte page.
    if (n <= 1) {
      if (!(policy.kind == AddPolicyKind::InsertFirstPageSafe && p % 4096 > 4092)) single(p);
      return;
    }
    switch (policy.kind) {
      case AddPolicyKind::InsertAll: all(); break;
      case AddPolicyKind::InsertAllUpTo:
        if (n <= policy.limit) all();
        else single(p);
        break;
      case AddPolicyKind::InsertFirstLastAbove:
        if (n <= policy.limit) {
          all();
        } else {
          single(p);
          single(p + n - 1);
        }
        break;
      case AddPolicyKind::InsertFirstPageSafe:
        if (p % 4096 <= 4092) single(p);
        break;
      case AddPolicyKind::InsertFirstWrapLast:
        single(p);
        // The same boundary test sets the 16384 flag in estimate_add_policy; the two must change
        // together, or the replay inserts other positions than the policy was judged by.
        if (p % 32768 < 32507 && (p + n) % 32768 >= 32506) single(p + n - 1);
        break;
    }
  }

  // Must run before update for the same token, while the tables hold only positions before p.
  // Returning false removes the candidate from the race for good.
  virtual bool check_reference(std::uint32_t dist, std::uint32_t len, std::uint32_t p) = 0;
  virtual std::uint32_t chain_depth() const = 0;
  virtual bool far_matches(std::uint32_t window) const = 0;
  virtual HashAlgorithm algorithm() const = 0;

 protected:
  virtual std::uint32_t end_rule_bytes() const = 0;
  virtual void insert(std::uint32_t q) = 0;

  const std::uint8_t* data_;
  std::uint32_t size_;
};

// head per 16-bit hash, depth and hash per position mod 65536.
class ChainTables {
 public:
  ChainTables() : head_(65536, 0), depth_(65536, 0), hash_(65536, 0) {}
  void insert(std::uint32_t q, std::uint32_t h) {
    // Positions wrap at 65536, twice the largest Deflate distance, so a source in reach has not
    // been overwritten yet.
    std::uint16_t slot = static_cast<std::uint16_t>(q);
    // Reads the old head before it is replaced below, so positions with the same hash get rising
    // depths.
    depth_[slot] = depth_[head_[h]] + 1;
    hash_[slot] = static_cast<std::uint16_t>(h);
    head_[h] = slot;
  }
  std::uint32_t steps(std::uint32_t h, std::uint32_t source) const {
    // If three positions of one hash have depths 5, 6 and 7, the newest is 0 steps away and the
    // oldest 2. A source deeper than the head wraps to a huge count, which the callers' limit of
    // 4096 rejects.
    return depth_[head_[h]] - depth_[static_cast<std::uint16_t>(source)];
  }

 private:
  std::vector<std::uint16_t> head_;
  std::vector<std::uint32_t> depth_;
  std::vector<std::uint16_t> hash_;
};

template <class HashFn>
class StandardCandidate final : public CandidateEstimator {
 public:
  StandardCandidate(const std::uint8_t* data, std::uint32_t size, HashAlgorithm algorithm, unsigned bytes, HashFn fn)
      : CandidateEstimator(data, size), algorithm_(algorithm), bytes_(bytes), fn_(fn) {}

  bool check_reference(std::uint32_t dist, std::uint32_t, std::uint32_t p) override {
    // Too few bytes remain to compute the hash, so this matcher could not have found the
    // reference.
    if (size_ - p < bytes_) return false;
    std::uint32_t steps = tables_.steps(fn_(data_ + p), p - dist);
    depth_ = std::max(depth_, steps);
    // Distances at the chain head and further down are kept apart because far_matches holds them
    // to different limits.
    if (steps == 0) head_max_ = std::max(head_max_, dist);
    else deeper_max_ = std::max(deeper_max_, dist);
    return steps < 4096;
  }
  std::uint32_t chain_depth() const override { return depth_; }
  bool far_matches(std::uint32_t window) const override {
    // zlib keeps 262 bytes of its window out of reach, and its limit is stricter after the first
    // chain step. With a window of 32768, distance 32506 is still allowed at the head but counts
    // as far deeper down.
    return head_max_ > window - 262 || deeper_max_ >= window - 262;
  }
  HashAlgorithm algorithm() const override { return algorithm_; }

 protected:
  std::uint32_t end_rule_bytes() const override { return bytes_; }
  void insert(std::uint32_t q) override { tables_.insert(q, fn_(data_ + q)); }

 private:
  HashAlgorithm algorithm_;
  unsigned bytes_;
  HashFn fn_;
  ChainTables tables_;
  std::uint32_t depth_ = 0, head_max_ = 0, deeper_max_ = 0;
};

class Packed12Candidate final : public CandidateEstimator {
 public:
  Packed12Candidate(const std::uint8_t* data, std::uint32_t size) : CandidateEstimator(data, size), last_(4096, 0) {}
  bool check_reference(std::uint32_t dist, std::uint32_t, std::uint32_t p) override {
    // There is no chain here, just the latest position per hash, so a reference either hits that
    // position or counts as a miss. Misses are tolerated, and the candidate is judged at the end.
    if (p - last_[hash_packed12(data_ + p)] == dist) ++hits_;
    else ++misses_;
    return true;
  }
  // The integer division asks for at least 256 hits before depth 0 is possible: 1000 hits allow 2
  // misses, while 255 hits allow none and give the maximum even with no miss.
  std::uint32_t chain_depth() const override { return misses_ < hits_ / 256 ? 0 : 0xFFFFFFFFu; }
  bool far_matches(std::uint32_t) const override { return true; }
  HashAlgorithm algorithm() const override { return {HashAlgorithmTag::Packed12, 0, 0}; }

 protected:
  std::uint32_t end_rule_bytes() const override { return 3; }
  void insert(std::uint32_t q) override { last_[hash_packed12(data_ + q)] = q; }

 private:
  std::vector<std::uint32_t> last_;
  std::uint64_t hits_ = 0, misses_ = 0;
};

class Multiply4With3Candidate final : public CandidateEstimator {
 public:
  Multiply4With3Candidate(const std::uint8_t* data, std::uint32_t size)
      : CandidateEstimator(data, size), last3_(32768, 0) {}
  bool check_reference(std::uint32_t dist, std::uint32_t len, std::uint32_t p) override {
    std::uint32_t entry = last3_[hash_multiply3(data_ + p)];
    std::uint32_t steps;
    // The latest position with the same three-byte hash counts as the first step.
    if (p - entry == dist) {
      steps = 1;
    } else if (len >= 4 && size_ - p >= 4) {
      // A usable entry in the three-byte table costs one step before the four-byte chain is
      // walked, so it is added to the chain's own count.
      steps = chain_.steps(hash_multiply4(data_ + p), p - dist) + (p - entry < 32768 ? 1 : 0);
    } else {
      // A three-byte reference can come only from the three-byte table, so any other source rules
      // this matcher out.
      steps = 65535;
    }
    depth_ = std::max(depth_, steps);
    return steps < 4096;
  }
  std::uint32_t chain_depth() const override { return depth_; }
  bool far_matches(std::uint32_t) const override { return true; }
  HashAlgorithm algorithm() const override { return {HashAlgorithmTag::Multiply4With3, 0, 0}; }

 protected:
  // Positions with exactly four bytes left enter only the three-byte table.
  std::uint32_t end_rule_bytes() const override { return 3; }
  void insert(std::uint32_t q) override {
    last3_[hash_multiply3(data_ + q)] = q;
    if (size_ - q >= 5) chain_.insert(q, hash_multiply4(data_ + q));
  }

 private:
  std::vector<std::uint32_t> last3_;
  ChainTables chain_;
  std::uint32_t depth_ = 0;
};

struct ShiftXorFn {
  std::uint32_t mask, shift;
  std::uint32_t operator()(const std::uint8_t* p) const { return hash_shift_xor(p, mask, shift); }
};
// The hash is a template argument rather than a stored pointer, so each function gets its own
// StandardCandidate type and the call can be inlined.
template <std::uint32_t (*F)(const std::uint8_t*)>
struct PlainFn {
  std::uint32_t operator()(const std::uint8_t* p) const { return F(p); }
};

std::unique_ptr<CandidateEstimator> shift_xor(const std::uint8_t* d, std::uint32_t n, std::uint32_t mask,
                                              std::uint32_t shift) {
  return std::make_unique<StandardCandidate<ShiftXorFn>>(
      d, n, HashAlgorithm{HashAlgorithmTag::ShiftXor, static_cast<std::uint16_t>(mask), shift}, 3,
      ShiftXorFn{mask, shift});
}

unsigned bit_length(std::uint64_t x) { return static_cast<unsigned>(std::bit_width(x)); }

}  // namespace

namespace {

struct RaceResult {
  HashAlgorithm algorithm;
  std::uint32_t depth = 0;
  bool far_matches = false;
};

// Replays the blocks through every candidate matcher under one add policy;
// the candidate that explains the references with the shallowest chain wins.
TolvaneResult<RaceResult> race_candidates(const std::vector<DeflateTokenBlock>& blocks, const PlainText& plain,
                                          std::uint32_t min_len, unsigned m, const AddPolicy& policy,
                                          std::uint32_t window_bits) {
  // Positions count from the first byte after the prefix, matching p, which starts at 0 with the
  // first block.
  const std::uint8_t* data = plain.data.data() + plain.prefix_length;
  const std::uint32_t size = static_cast<std::uint32_t>(plain.data.size() - plain.prefix_length);
  std::vector<std::unique_ptr<CandidateEstimator>> candidates;
  // A hash over four bytes cannot find a three-byte match, so one such reference in the stream
  // rules out the whole second group.
  if (min_len == 3) {
    candidates.push_back(std::make_unique<Packed12Candidate>(data, size));
    candidates.push_back(shift_xor(data, size, 32767, 5));
    candidates.push_back(shift_xor(data, size, 2047, 4));
    // Mask and shift follow zlib's formulas for memory level m. For m 8 they are 32767 and 5, the
    // same as the first shift_xor candidate; for m 9 they are 65535 and 6, which still fits the
    // 65536 heads.
    candidates.push_back(shift_xor(data, size, (128u << m) - 1, (m + 9) / 3));
    candidates.push_back(std::make_unique<Multiply4With3Candidate>(data, size));
    candidates.push_back(std::make_unique<StandardCandidate<PlainFn<hash_random3>>>(
        data, size, HashAlgorithm{HashAlgorithmTag::RandomTable3, 0, 0}, 3, PlainFn<hash_random3>{}));
  } else {
    candidates.push_back(std::make_unique<StandardCandidate<PlainFn<hash_multiply4>>>(
        data, size, HashAlgorithm{HashAlgorithmTag::Multiply4, 0, 0}, 4, PlainFn<hash_multiply4>{}));
    candidates.push_back(std::make_unique<StandardCandidate<PlainFn<hash_golden4>>>(
        data, size, HashAlgorithm{HashAlgorithmTag::GoldenMultiply4, 0, 0}, 4, PlainFn<hash_golden4>{}));
    candidates.push_back(std::make_unique<StandardCandidate<PlainFn<hash_crc32c4>>>(
        data, size, HashAlgorithm{HashAlgorithmTag::Crc32c4, 0, 0}, 4, PlainFn<hash_crc32c4>{}));
  }
  std::uint32_t p = 0;
  for (const auto& b : blocks) {
    if (b.kind == DeflateBlockKind::Stored) {
      // Stored bytes enter the chains one by one like literals, since later references may point
      // into them.
      for (std::size_t i = 0; i < b.stored_bytes.size(); ++i) {
        for (auto& c : candidates) c->update(policy, 1, p);
        ++p;
      }
      continue;
    }
    for (const auto& t : b.tokens) {
      if (!t.is_reference) {
        for (auto& c : candidates) c->update(policy, 1, p);
        ++p;
        continue;
      }
      std::uint32_t len = t.reference.length();
      // All candidates are checked before the survivors insert this token, so a source is never
      // compared with positions the token itself adds.
      std::erase_if(candidates, [&](const auto& c) { return !c->check_reference(t.reference.dist, len, p); });
      for (auto& c : candidates) c->update(policy, len, p);
      p += len;
    }
  }
  if (candidates.empty()) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::NoCompressionCandidates, "no candidates found"));
  }
  const CandidateEstimator* winner = candidates.front().get();
  for (const auto& c : candidates) {
    // The strict comparison keeps the earlier candidate on a tie, so the order of the push_back
    // calls is an order of preference.
    if (c->chain_depth() < winner->chain_depth()) winner = c.get();
  }
  RaceResult result;
  result.depth = winner->chain_depth();
  // Chain candidates with a step count of 4096 or more were dropped during the replay. What
  // arrives here is the maximum that Packed12Candidate reports when it misses too often and
  // nothing better survived.
  if (result.depth > 4096) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::NoCompressionCandidates,
                                          "no candidate found with reasonable chain length"));
  }
  if (result.depth > 4095) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::NoCompressionCandidates,
                                          fmt::format("max_chain_found too large: {}", result.depth)));
  }
  result.algorithm = winner->algorithm();
  result.far_matches = winner->far_matches(1u << window_bits);
  return result;
}

constexpr std::uint16_t kLongestFastLevelInsert = 6;

// The level row, window limits and lazy matching that the race implies.
void apply_race(CompressorParameters& params, const RaceResult& race) {
  const std::uint32_t depth = race.depth;
  const LevelRow* row = nullptr;
  // The bounds below are the max_chain values of the rows, since a chain of length c reaches
  // depths 0 to c - 1. Under InsertAll, depth 127 still fits row 2 with its chain of 128, while
  // depth 128 needs row 3. Other policies select among the fast rows.
  if (params.add_policy.kind != AddPolicyKind::InsertAll) {
    if (depth < 4) row = &kLevelRows[6];
    else if (depth < 8) row = &kLevelRows[7];
    else if (depth < 32) row = &kLevelRows[8];
  } else {
    if (depth < 16) row = &kLevelRows[0];
    else if (depth < 32) row = &kLevelRows[1];
    else if (depth < 128) row = &kLevelRows[2];
    else if (depth < 256) row = &kLevelRows[3];
    else if (depth < 1024) row = &kLevelRows[4];
    else if (depth <= 4095) row = &kLevelRows[5];
  }
  params.hash_algorithm = race.algorithm;
  params.far_matches = race.far_matches;
  // A partial insert policy with a depth of 32 or more fits no fast row, so it gets the longest
  // match length and no lazy matching.
  params.nice_length = row ? row->nice_length : 258;
  params.lazy_match = row ? row->lazy_match : std::nullopt;
  // Depth counts the steps past the chain head, so a source at the head itself, depth 0, still
  // needs one probe.
  params.max_chain = depth + 1;
  // zlib drops a three-byte match only when it lies more than 4096 bytes back.
  params.zlib_compatible = !params.matches_to_start && !params.far_matches &&
                           (params.max_distance_len3 <= 4096 || params.add_policy.kind != AddPolicyKind::InsertAll);
}

}  // namespace

TolvaneResult<CompressorParameters> estimate_compressor_params(const std::vector<DeflateTokenBlock>& blocks,
                                                               const PlainText& plain) {
  CompressorParameters params;
  // Stage 1: statistics.
  std::size_t stored = 0, statics = 0, literal_only = 0, run_length = 0, huffman = 0;
  std::size_t max_tokens = 0;
  std::uint32_t max_dist = 0, min_len = 0xFFFFFFFFu, max_dist_len3 = 0;
  bool matches_to_start = false;
  std::uint32_t p = 0;
  for (const auto& b : blocks) {
    if (b.kind == DeflateBlockKind::Stored) {
      ++stored;
      p += static_cast<std::uint32_t>(b.stored_bytes.size());
      continue;
    }
    ++huffman;
    if (b.kind == DeflateBlockKind::StaticHuffman) ++statics;
    max_tokens = std::max(max_tokens, b.tokens.size());
    std::uint32_t block_max = 0;
    for (const auto& t : b.tokens) {
      if (!t.is_reference) {
        ++p;
        continue;
      }
      std::uint32_t d = t.reference.dist, len = t.reference.length();
      block_max = std::max(block_max, d);
      min_len = std::min(min_len, len);
      if (len == 3) max_dist_len3 = std::max(max_dist_len3, d);
      // The reference reaches the very first byte. zlib uses position 0 as its end-of-chain mark,
      // so such a match speaks against it in apply_race.
      if (d == p) matches_to_start = true;
      p += len;
    }
    if (block_max == 0) ++literal_only;
    if (block_max == 1) ++run_length;
    max_dist = std::max(max_dist, block_max);
  }
  // Picks the smallest window that leaves 262 bytes beyond the largest distance: 250 gives 511 and
  // 9 bits, 251 gives 512 and 10 bits. The cap at 15 covers distances above 32506.
  params.window_bits = std::min(15u, bit_length(std::uint64_t{max_dist} + 261));
  bool no_estimation = false;
  // An empty block list also lands here, because both counts are 0, and is reported as AllStatic.
  if (stored == blocks.size()) {
    params.match_strategy = MatchStrategy::StoredOnly;
    params.static_usage = blocks.empty() ? StaticUsage::AllStatic : StaticUsage::AllStored;
    no_estimation = true;
  } else {
    params.static_usage = statics == blocks.size() ? StaticUsage::AllStatic
                          : statics > 0            ? StaticUsage::SomeStatic
                                                   : StaticUsage::NoStatic;
    if (literal_only == blocks.size()) {
      params.match_strategy = MatchStrategy::LiteralsOnly;
      no_estimation = true;
    }
  }
  // Without references there is nothing to race, so the fields get fixed values and stages 2 and 3
  // are skipped.
  if (no_estimation) {
    params.window_bits = 0;
    params.nice_length = 0;
    params.max_distance_len3 = 0;
    params.max_chain = 0;
    params.min_length = 0;
    params.add_policy = {AddPolicyKind::InsertAll, 0};
    params.lazy_match.reset();
    params.hash_algorithm = {};
    params.matches_to_start = false;
    params.far_matches = false;
    params.zlib_compatible = true;
    params.block_token_limit = 16386;
    return params;
  }
  // Holds when each Huffman block has references and all of them use distance 1; a single block of
  // pure literals already makes it Normal.
  params.match_strategy = run_length == huffman ? MatchStrategy::RunLengthOnly : MatchStrategy::Normal;
  // Rounds the fullest block up to a limit of the form 2^k - 1: 16383 tokens give k 14, limit
  // 16383 and m 8, while 100 tokens give k 7, limit 127 and m 1. The clamp keeps m within 1 to 9.
  unsigned k = std::clamp(bit_length(max_tokens), 7u, 15u);
  params.block_token_limit = static_cast<std::uint16_t>((1u << k) - 1);
  unsigned m = k - 6;
  params.min_length = min_len;
  params.max_distance_len3 = max_dist_len3;
  params.matches_to_start = matches_to_start;

  // Stage 2: add policy.
  params.add_policy = estimate_add_policy(blocks);

  // Stage 3: candidate race.
  auto race = race_candidates(blocks, plain, min_len, m, params.add_policy, params.window_bits);
  if (!race) return tolvane_fail(std::move(race.error()));
  // Comes last because apply_race reads add_policy, matches_to_start and max_distance_len3 from
  // params.
  apply_race(params, *race);
  return params;
}

std::vector<CompressorParameters> estimate_alternatives(const std::vector<DeflateTokenBlock>& blocks,
                                                       const PlainText& plain, const CompressorParameters& estimate) {
  std::vector<CompressorParameters> out;
  auto add = [&](const CompressorParameters& p) {
    // Variants equal to the estimate or to an earlier variant are left out, so the caller does not
    // get the same settings twice.
    if (p != estimate && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  };
  if (estimate.match_strategy != MatchStrategy::Normal && estimate.match_strategy != MatchStrategy::RunLengthOnly) {
    return out;
  }
  CompressorParameters lazy = estimate;
  if (!estimate.lazy_match) {
    // zlib's fast levels file every position of matches up to 6 bytes
    // long; a stream that shows no more than that is taken at its word.
    if ((estimate.add_policy.kind != AddPolicyKind::InsertAllUpTo &&
         estimate.add_policy.kind != AddPolicyKind::InsertFirstLastAbove) ||
        estimate.add_policy.limit <= kLongestFastLevelInsert) {
      return out;
    }
    // Recovers k from the limit stored in stage 1: 16383 has 14 bits, so the race runs with m 8
    // again.
    const unsigned k = static_cast<unsigned>(std::bit_width(std::uint32_t{estimate.block_token_limit}));
    lazy.add_policy = {AddPolicyKind::InsertAll, 0};
    auto race = race_candidates(blocks, plain, estimate.min_length, k - 6, lazy.add_policy, estimate.window_bits);
    // A failed race is no error here. It just means that full insertion does not explain the
    // stream, and the estimate stands without variants.
    if (!race) return out;
    apply_race(lazy, *race);
    if (!lazy.lazy_match) return out;
    add(lazy);
  }
  // The depth is only the deepest step the stream shows; the level itself
  // searched as deep as its row allows, and short streams of the deepest
  // levels rarely show how deep that is.
  for (const LevelRow& row : kLevelRows) {
    // A stream with depth 40 under InsertAll has max_chain 41 and the lengths of row 2, so a
    // variant with that row's full chain of 128 is added.
    if (row.lazy_match == lazy.lazy_match && row.nice_length == lazy.nice_length && row.max_chain > lazy.max_chain) {
      CompressorParameters full_chain = lazy;
      full_chain.max_chain = row.max_chain;
      add(full_chain);
      break;
    }
  }
  // Only a chain deeper than the default level's leaves the deepest level
  // open; trying it on shallower streams costs a deep search for nothing.
  const LevelRow& deepest = kLevelRows[5];
  // Takes the chain, length and lazy settings of row 5 but keeps the hash and add policy already
  // found. The chain must exceed 128, which means a depth of at least 128.
  if (lazy.lazy_match != deepest.lazy_match && lazy.max_chain > kLevelRows[2].max_chain) {
    CompressorParameters level9 = lazy;
    level9.max_chain = deepest.max_chain;
    level9.nice_length = deepest.nice_length;
    level9.lazy_match = deepest.lazy_match;
    add(level9);
  }
  return out;
}

}  // namespace tolvane
