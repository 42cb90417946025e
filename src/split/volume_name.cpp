#include <fmt/format.h>

#include "split/volume_format.h"

namespace quobra {

std::string volume_file_name(std::string_view path, std::uint32_t n) {
  if (n <= 1) return std::string(path);
  std::size_t slash = path.rfind('/');
  std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = path.substr(name_start);
  std::size_t dot = name.rfind('.');
  // A name without a dot, or whose only dot leads it, is its own stem.
  std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  std::string suffix = n <= 100 ? fmt::format(".q{:02}", n - 1) : fmt::format(".{}", n - 1);
  return fmt::format("{}{}{}", path.substr(0, name_start), stem, suffix);
}

}  // namespace quobra
