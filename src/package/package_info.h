#pragma once
// What the archive readers need to know of a package file: enough to tell the
// user what it is when it is opened as an archive.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quobra {

struct PackageInfo {
  std::string author;
  std::uint64_t file_count = 0;
};

// Reads the header of a package file (signature "QUOBRAX2").
std::expected<PackageInfo, std::string> read_package_info(std::string_view path);

// "This is a Quobra package (N files, by X), not a Quobra archive. ..."
std::string describe_package_not_archive(const PackageInfo& info);

}  // namespace quobra
