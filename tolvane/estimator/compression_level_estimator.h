#pragma once
// Guesses the settings of the compressor that made a stream (window, hash
// function, chain depth, lazy matching, add policy) from its blocks and plain
// text. The guess only decides how small the corrections are: the rebuild is
// exact whatever it says, because the parameters are stored in the record.

#include <vector>

#include "tolvane/deflate/deflate_format.h"
#include "tolvane/plain_text.h"
#include "tolvane/reconstruction_record_format.h"

namespace tolvane {

struct LevelRow {
  std::uint32_t nice_length;
  std::uint32_t max_chain;
  std::optional<LazyMatch> lazy_match;
};

// Rows 0..5: the lazy levels 4..9 of zlib; rows 6..8: the fast levels 1..3.
extern const LevelRow kLevelRows[9];

// Fails with NoCompressionCandidates when no hash function explains the
// references within a chain of 4096 steps.
TolvaneResult<CompressorParameters> estimate_compressor_params(const std::vector<DeflateTokenBlock>& blocks,
                                                               const PlainText& plain);

// Other plausible readings of the same evidence, for a trial against the
// estimate: where the add policy was judged limited only because no long
// reference happened to have its source inside an earlier long one (zlib's
// and gzip's lazy levels file every position, and short streams often lack
// that evidence), the InsertAll reading with lazy matching; and for a lazy
// reading, the full chain of its level row and the deepest level. Empty when
// the estimate leaves nothing open.
std::vector<CompressorParameters> estimate_alternatives(const std::vector<DeflateTokenBlock>& blocks,
                                                       const PlainText& plain, const CompressorParameters& estimate);

}  // namespace tolvane
