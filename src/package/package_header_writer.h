#pragma once
// The header line of a new package: members in a fixed order, no spaces,
// every string escaped. The caller has checked every limit.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

struct PackageHeaderFields {
  std::string name;         // trimmed, not empty
  std::string author;       // trimmed; left out when empty
  std::string description;  // trimmed; left out when empty
  std::optional<std::string> eula;
  std::optional<std::vector<std::uint8_t>> cover;  // JPEG or PNG
  std::uint64_t count = 0;       // file and folder records
  std::uint64_t file_count = 0;  // file records alone: what a person is told
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 16> nonce{};
};

// The JSON object without signature or LF; always marked encrypted.
std::string build_package_header(const PackageHeaderFields& fields);

}  // namespace quobra
