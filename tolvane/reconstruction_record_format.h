#pragma once
// The reconstruction record of one Deflate stream: the estimated compressor
// parameters and the CABAC-coded corrections. The bytes are stored in
// archives (layout in doc/reconstruction_record.md): fifteen column groups in
// field order, no magic, no version, no length of their own.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tolvane/hash_algorithm.h"
#include "tolvane/tolvane_error.h"

namespace tolvane {

enum class MatchStrategy : std::uint8_t { Normal = 0, RunLengthOnly = 1, LiteralsOnly = 2, StoredOnly = 3 };

enum class AddPolicyKind : std::uint8_t {
  InsertAll = 0,
  InsertAllUpTo = 1,         // limit
  InsertFirstLastAbove = 2,  // limit
  InsertFirstPageSafe = 3,
  InsertFirstWrapLast = 4,
};

struct AddPolicy {
  AddPolicyKind kind = AddPolicyKind::InsertAll;
  std::uint16_t limit = 0;  // InsertAllUpTo and InsertFirstLastAbove only
  bool operator==(const AddPolicy&) const = default;
};

struct LazyMatch {
  std::uint16_t good_length = 0;
  std::uint16_t max_lazy = 0;
  bool operator==(const LazyMatch&) const = default;
};

enum class StaticUsage : std::uint8_t { NoStatic = 0, SomeStatic = 1, AllStatic = 2, AllStored = 3 };

// Fields in stored order.
struct CompressorParameters {
  bool matches_to_start = false;
  bool far_matches = false;
  std::uint32_t window_bits = 0;
  MatchStrategy match_strategy = MatchStrategy::Normal;
  std::uint32_t nice_length = 0;
  AddPolicy add_policy;
  std::uint16_t block_token_limit = 0;
  bool zlib_compatible = false;
  std::uint32_t max_distance_len3 = 0;
  std::optional<LazyMatch> lazy_match;
  std::uint32_t max_chain = 0;
  std::uint32_t min_length = 0;
  HashAlgorithm hash_algorithm;
  StaticUsage static_usage = StaticUsage::NoStatic;
  bool operator==(const CompressorParameters&) const = default;
};

struct ReconstructionRecord {
  CompressorParameters parameters;
  std::vector<std::uint8_t> corrections;
};

// Escaped correction lengths above this are rejected by the decoder.
inline constexpr std::uint64_t kMaxCorrectionsLength = (std::uint64_t{1} << 51) - 2;

// Never fails.
std::vector<std::uint8_t> encode_reconstruction_record(const CompressorParameters& parameters,
                                                       std::span<const std::uint8_t> corrections);

// The whole input must be exactly one record; any damage is
// InvalidCompressedWrapper. Lengths are checked against the input before any
// allocation.
TolvaneResult<ReconstructionRecord> decode_reconstruction_record(std::span<const std::uint8_t> bytes);

// Column packing, shared by both directions and the tests.
void pack_byte_column(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> values);
void pack_integer_column(std::vector<std::uint8_t>& out, std::span<const std::uint64_t> values, unsigned width);

}  // namespace tolvane
