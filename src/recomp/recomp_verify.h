#pragma once
// The adder's check that a container rebuilds the file it was made from,
// made while the file's bytes are still in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quobra {

struct RecompBuild {
  std::vector<std::uint8_t> container;
  std::uint32_t streams = 0;  // Deflate segments
};

// True only when rebuilding the container gives exactly `original`, byte for
// byte; false whatever went wrong otherwise.
bool verify_recomp_container(std::span<const std::uint8_t> container, std::span<const std::uint8_t> original);

// The build when it verifies against `original`, else nothing.
std::optional<RecompBuild> accept_recomp_container(std::optional<RecompBuild> build,
                                                   std::span<const std::uint8_t> original);

}  // namespace quobra
