#pragma once
// Builds the Deflate-recompression container of a whole file held in
// memory: every candidate stream that analyses and pays is replaced by its
// plain bytes and reconstruction record. Runs on the adder's worker thread;
// keeps nothing between calls.

#include <cstdint>
#include <optional>
#include <span>

#include "recomp/recomp_format.h"
#include "recomp/recomp_verify.h"

namespace quobra {

// Nothing when no stream was kept. Never fails: a stream the engine cannot
// analyse stays inside the raw bytes.
std::optional<RecompBuild> build_recomp_container(std::span<const std::uint8_t> file, RecompSource source);

}  // namespace quobra
