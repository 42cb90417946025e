#pragma once
// Splitting a whole package file into its header text, body and tag, with
// the checks every opening makes before it trusts any of them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quobra {

// Borrows from the file's bytes, which must outlive it.
struct PackageFileView {
  std::string_view header_text;
  std::span<const std::uint8_t> body;
  std::optional<std::span<const std::uint8_t, 32>> tag;  // encrypted packages only
};

// Fails with "Not a Quobra package (.qob).", "The package has no header.",
// "The package header is too large.", "The package header is not text." or
// "The package is truncated.".
std::expected<PackageFileView, std::string> split_package_file(std::span<const std::uint8_t> file);

}  // namespace quobra
