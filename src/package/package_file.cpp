/*
 * Cuts a complete package file held in memory into header text, body and optional tag, without
 * copying bytes. The first LF after the signature ends the header, so the body may contain LF
 * bytes of its own. The header's "encrypted" member then decides whether the last 32 bytes are
 * split off as the tag.
 */
#include "package/package_file.h"

#include <algorithm>

#include "package/json_field.h"
#include "package/package_format.h"
#include "util/utf8_check.h"

namespace quobra {

std::expected<PackageFileView, std::string> split_package_file(std::span<const std::uint8_t> file) {
  auto as_text = [](std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  // Nine bytes or fewer, such as the signature and an LF alone, are refused here.
  if (file.size() <= 9 || !as_text(file).starts_with(kPackageSignature))
    return std::unexpected("Not a Quobra package (.qob).");
  auto lf = std::find(file.begin() + kPackageSignature.size(), file.end(), std::uint8_t{'\n'});
  if (lf == file.end()) return std::unexpected("The package has no header.");
  const std::size_t header_end = static_cast<std::size_t>(lf - file.begin());
  std::string_view header = as_text(file.subspan(kPackageSignature.size(), header_end - kPackageSignature.size()));
  if (header.size() > kMaxPackageHeaderBytes) return std::unexpected("The package header is too large.");
  if (!is_valid_utf8(header)) return std::unexpected("The package header is not text.");
  const bool encrypted = read_json_field(header, "encrypted") == "true";
  if (read_json_field(header, "format") != kPackageFormatName) return std::unexpected("Not a Quobra package (.qob).");

  PackageFileView view;
  view.header_text = header;
  auto rest = file.subspan(header_end + 1);
  if (!encrypted) {
    view.body = rest;
    return view;
  }
  // Without this check the subtraction below would wrap around; exactly 32 bytes pass and leave an
  // empty body.
  if (rest.size() < 32) return std::unexpected("The package is truncated.");
  view.body = rest.first(rest.size() - 32);
  view.tag = rest.last<32>();
  return view;
}

}  // namespace quobra
