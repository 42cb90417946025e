#pragma once
// A package's header as read for display: enough to show what it holds and to
// tell the user what it is when it is opened as an archive. Nothing of the
// body or the tag is looked at.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job/command_error.h"

namespace quobra {

struct PackageInfo {
  std::string name;  // "Package" when the header has none
  std::string author;
  std::string description;
  std::optional<std::string> eula;  // present, even empty: approval is needed
  std::optional<std::vector<std::uint8_t>> cover;
  std::optional<std::string> cover_type;
  std::uint64_t count = 0;  // file and folder records
  // File records alone; packages written before the member existed lack it.
  std::optional<std::uint64_t> file_count;
  bool encrypted = false;
};

// Never fails: malformed members read as their defaults.
PackageInfo parse_package_header(std::string_view header_text);

// The first line of the file at path (never waited on: a named pipe or a
// folder fails to open). Fatal "Cannot open '{}': {}" and
// "Cannot read '{}': {}"; Damaged "The package has no readable header.",
// "Not a Quobra package." and "The package header is not text.".
std::expected<PackageInfo, CommandError> read_package_info(const std::string& path);

// "This is a Quobra package (N files, by X), not a Quobra archive. ..."
std::string describe_package_not_archive(const PackageInfo& info);

}  // namespace quobra
