#pragma once
// Builds the Deflate-recompression container of a whole file held in
// memory: every candidate stream that analyses and pays is replaced by its
// plain bytes and reconstruction record. Runs on the adder's worker thread;
// keeps nothing between calls. The build refers to the file's bytes, which
// must outlive it.

#include <cstdint>
#include <optional>
#include <span>

#include "recomp/recomp_budget.h"
#include "recomp/recomp_format.h"
#include "recomp/recomp_verify.h"

namespace quobra {

// Nothing when no stream was kept. Never fails: a stream the engine cannot
// analyse stays inside the raw bytes.
std::optional<RecompBuild> build_recomp_container(std::span<const std::uint8_t> file, RecompSource source);

// The same build with what it holds beyond the lease's bytes when called
// (the file and a fixed room) charged to the lease as it grows: the plain
// text and tokens of each analysis while the stream is read, then the kept
// streams. A stream that would take the lease past the budget's bound stays
// inside the raw bytes. When the lease has to give way to an older one
// (`gave_way`), nothing is built: the caller drops the lease and everything
// it holds and builds the file again with a new one, which gives the same
// container. On return the lease holds its first bytes plus the build's.
struct ChargedBuild {
  std::optional<RecompBuild> build;
  bool gave_way = false;
};
ChargedBuild build_recomp_container(std::span<const std::uint8_t> file, RecompSource source,
                                    RecompBudget::Lease& lease);

}  // namespace quobra
