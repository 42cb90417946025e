#pragma once
// The guarded call into the reconstruction engine that rebuilds one Deflate
// stream: the thread's QuietPanicFlag is set while the engine runs, and an
// internal failure that unwinds out of it becomes a value of this call.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quobra {

struct RebuildFailure {
  bool internal = false;  // an internal check of the engine failed
  std::string debug_text;  // the engine error's debug form, when not internal
};

std::expected<std::vector<std::uint8_t>, RebuildFailure> rebuild_deflate_segment(
    std::span<const std::uint8_t> plain, std::span<const std::uint8_t> reconstruction);

// Sets the calling thread's QuietPanicFlag for its lifetime.
class QuietPanicScope {
 public:
  QuietPanicScope();
  ~QuietPanicScope();
  QuietPanicScope(const QuietPanicScope&) = delete;
  QuietPanicScope& operator=(const QuietPanicScope&) = delete;
};

}  // namespace quobra
