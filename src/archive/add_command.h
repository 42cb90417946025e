#pragma once
// The add command: writes one new native archive from a JobOptions record
// into temporary volume files that become the archive only when everything
// has succeeded. Never adds to an existing archive.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

CommandOutcome create_archive(const JobOptions& options);

// Absent or empty gives absent; must be JPEG or PNG (checked first), at most 4 MiB.
std::expected<std::optional<std::vector<std::uint8_t>>, CommandError> check_cover_bytes(
    const std::optional<std::vector<std::uint8_t>>& bytes);

// False below 2 threads; otherwise true unless QUOBRA_SEQ is set.
bool parallel_enabled(std::uint64_t threads);

}  // namespace quobra
