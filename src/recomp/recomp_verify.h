#pragma once
// The adder's check that a container rebuilds the file it was made from,
// made while the file's bytes are still in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quobra {

// A built container as the pieces it is made of, in order: parts of the
// file it was built from, which must outlive it, and bytes of its own
// (segment heads, and each kept stream's plain bytes and record, moved out
// of its analysis), so that no stream's plain bytes are ever copied.
struct RecompBuild {
  struct Piece {
    std::span<const std::uint8_t> file_part;  // used when `own` is empty
    std::vector<std::uint8_t> own;
    std::span<const std::uint8_t> bytes() const { return own.empty() ? file_part : std::span(own); }
  };
  std::vector<Piece> pieces;
  std::uint32_t streams = 0;  // Deflate segments

  std::uint64_t size() const;
  std::vector<std::span<const std::uint8_t>> views() const;
  // The container in one piece.
  std::vector<std::uint8_t> bytes() const;
};

// True only when rebuilding the container gives exactly `original`, byte for
// byte; false whatever went wrong otherwise.
bool verify_recomp_container(std::span<const std::uint8_t> container, std::span<const std::uint8_t> original);
bool verify_recomp_container(const RecompBuild& build, std::span<const std::uint8_t> original);

// The build when it verifies against `original`, else nothing.
std::optional<RecompBuild> accept_recomp_container(std::optional<RecompBuild> build,
                                                   std::span<const std::uint8_t> original);

}  // namespace quobra
