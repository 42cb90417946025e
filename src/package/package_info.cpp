#include "package/package_info.h"

#include <fmt/format.h>

#include "util/text_trim.h"

namespace quobra {

std::expected<PackageInfo, std::string> read_package_info(std::string_view) {
  return std::unexpected(std::string("package headers are not read yet"));
}

std::string describe_package_not_archive(const PackageInfo& info) {
  std::string text = fmt::format("This is a Quobra package ({} file{}", info.file_count,
                                 info.file_count == 1 ? "" : "s");
  std::string_view author = trim_whitespace(info.author);
  if (!author.empty()) text += fmt::format(", by {}", author);
  text += "), not a Quobra archive. Open it with Oxtel or Quobra to unpack it.";
  return text;
}

}  // namespace quobra
