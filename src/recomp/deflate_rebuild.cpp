/*
 * Runs the reconstruction engine and turns each of its outcomes into a value: the result, an
 * ordinary error with its debug text, or an internal failure without text. Both overloads hold a
 * QuietPanicScope for the whole call, so the flag is cleared on every way out.
 */
#include "recomp/deflate_rebuild.h"

#include "util/progress_state.h"

namespace quobra {

QuietPanicScope::QuietPanicScope() { QuietPanicFlag = 1; }
// Stores 0 instead of the earlier value, so scopes on one thread must not be nested: the inner one
// would clear the flag for the outer.
QuietPanicScope::~QuietPanicScope() { QuietPanicFlag = 0; }

std::expected<std::vector<std::uint8_t>, RebuildFailure> rebuild_deflate_segment(
    std::span<const std::uint8_t> plain, std::span<const std::uint8_t> reconstruction) {
  QuietPanicScope quiet;
  try {
    auto rebuilt = tolvane::recreate_deflate_stream(plain, reconstruction);
    if (rebuilt) return std::move(*rebuilt);
    // The engine reports its own caught internal checks as AssertionFailure.
    if (rebuilt.error().code() == tolvane::ReconstructionErrorCode::AssertionFailure)
      return std::unexpected(RebuildFailure{true, {}});
    return std::unexpected(RebuildFailure{false, rebuilt.error().debug_text()});
  } catch (...) {
    // Anything thrown counts as internal, even a failed allocation.
    return std::unexpected(RebuildFailure{true, {}});
  }
}

std::expected<std::uint64_t, RebuildFailure> rebuild_deflate_segment(tolvane::PlainSource& plain,
                                                                     std::uint64_t plain_size,
                                                                     std::span<const std::uint8_t> reconstruction,
                                                                     tolvane::DeflateSink& out) {
  QuietPanicScope quiet;
  try {
    auto rebuilt = tolvane::recreate_deflate_stream(plain, plain_size, reconstruction, out);
    if (rebuilt) return *rebuilt;
    // On failure, `out` may already have received part of the stream.
    if (rebuilt.error().code() == tolvane::ReconstructionErrorCode::AssertionFailure)
      return std::unexpected(RebuildFailure{true, {}});
    return std::unexpected(RebuildFailure{false, rebuilt.error().debug_text()});
  } catch (...) {
    return std::unexpected(RebuildFailure{true, {}});
  }
}

}  // namespace quobra
