#pragma once
// The guarded call into the reconstruction engine that rebuilds one Deflate
// stream: the thread's QuietPanicFlag is set while the engine runs, and an
// internal failure that unwinds out of it becomes a value of this call.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "tolvane/stream_processor.h"

namespace quobra {

struct RebuildFailure {
  bool internal = false;  // an internal check of the engine failed
  std::string debug_text;  // the engine error's debug form, when not internal
};

std::expected<std::vector<std::uint8_t>, RebuildFailure> rebuild_deflate_segment(
    std::span<const std::uint8_t> plain, std::span<const std::uint8_t> reconstruction);

// The same rebuild with the plain bytes read from `plain` a window at a
// time and the rebuilt bytes handed to `out` as they come (see
// tolvane/stream_processor.h). A failure of the source or the sink is also
// a failure here; the caller asks them first.
std::expected<std::uint64_t, RebuildFailure> rebuild_deflate_segment(tolvane::PlainSource& plain,
                                                                     std::uint64_t plain_size,
                                                                     std::span<const std::uint8_t> reconstruction,
                                                                     tolvane::DeflateSink& out);

// Sets the calling thread's QuietPanicFlag for its lifetime.
class QuietPanicScope {
 public:
  QuietPanicScope();
  ~QuietPanicScope();
  QuietPanicScope(const QuietPanicScope&) = delete;
  QuietPanicScope& operator=(const QuietPanicScope&) = delete;
};

}  // namespace quobra
