/*
 * Derives the names that surround a volume set from the path of its first volume, and recognises
 * such names when they are met again. It is plain text work that touches no file. Names are built
 * from the folder and the stem, so x.qob and x.run lead to the same x.q01 and the same journal.
 * Placement names hang a tag and an ending on a whole volume name instead, and the tag functions
 * undo exactly that form.
 */
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "split/volume_format.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

// Both views point into the path given to stem_of, so they last only as long as that text does.
struct NameParts {
  std::string_view folder;  // up to and with the last '/'
  std::string_view stem;
};

NameParts stem_of(std::string_view path) { return {path_folder_prefix(path), volume_stem(path)}; }

constexpr std::string_view kPlacementTagStart = ".quobra-";
constexpr std::size_t kPlacementTagDigits = 16;

std::string placement_name(std::string_view volume_name, std::uint64_t tag, std::string_view end) {
  return fmt::format("{}{}{:016x}{}", volume_name, kPlacementTagStart, tag, end);
}

// The tag when `name` is placement_name(volume_name, tag, end) for one.
std::optional<std::uint64_t> placement_tag(std::string_view name, std::string_view volume_name,
                                           std::string_view end) {
  // The exact length comes first: it keeps the digit pointer below, and the 16 characters read
  // from it, inside the name.
  if (name.size() != volume_name.size() + kPlacementTagStart.size() + kPlacementTagDigits + end.size())
    return std::nullopt;
  const char* digits = name.data() + volume_name.size() + kPlacementTagStart.size();
  std::uint64_t tag = 0;
  const auto [stop, error] = std::from_chars(digits, digits + kPlacementTagDigits, tag, 16);
  if (error != std::errc{} || stop != digits + kPlacementTagDigits) return std::nullopt;
  // Building the name again compares the volume name, the marker and the ending in one go. It also
  // refuses upper-case hex digits, which from_chars reads but placement_name never writes.
  if (placement_name(volume_name, tag, end) != name) return std::nullopt;
  return tag;
}

}  // namespace

std::string_view volume_stem(std::string_view path) {
  std::string_view name = path_last_component(path);
  std::size_t dot = name.rfind('.');
  // A leading dot starts no extension, so ".hidden" stays whole, while "archive.tar.qob" loses
  // only its last part.
  return (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
}

std::string volume_file_name(std::string_view path, std::uint32_t n) {
  if (n <= 1) return std::string(path);
  NameParts parts = stem_of(path);
  std::string suffix = n <= 100 ? fmt::format(".q{:02}", n - 1) : fmt::format(".{}", n - 1);
  return fmt::format("{}{}{}", parts.folder, parts.stem, suffix);
}

bool is_later_volume_name(std::string_view first_name, std::string_view name) {
  std::string_view stem = stem_of(first_name).stem;
  if (name.size() <= stem.size() + 1 || !name.starts_with(stem) || name[stem.size()] != '.') return false;
  std::string_view suffix = name.substr(stem.size() + 1);
  auto all_digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // ".q01" .. ".q99" for volumes 2 to 100, then ".100" onwards.
  if (suffix.size() == 3 && suffix[0] == 'q') return all_digits(suffix.substr(1)) && suffix != "q00";
  // Accepts 100 to 99999 without a leading zero, so "099" is refused.
  return suffix.size() >= 3 && suffix.size() <= 5 && suffix.front() != '0' && all_digits(suffix);
}

std::string set_journal_path(std::string_view first_path) {
  NameParts parts = stem_of(first_path);
  return fmt::format("{}{}.quobra-journal", parts.folder, parts.stem);
}

std::string staged_volume_name(std::string_view volume_name, std::uint64_t tag) {
  return placement_name(volume_name, tag, ".new");
}

std::string aside_volume_name(std::string_view volume_name, std::uint64_t tag) {
  return placement_name(volume_name, tag, ".old");
}

std::optional<std::uint64_t> staged_volume_tag(std::string_view name, std::string_view volume_name) {
  return placement_tag(name, volume_name, ".new");
}

std::optional<std::uint64_t> aside_volume_tag(std::string_view name, std::string_view volume_name) {
  return placement_tag(name, volume_name, ".old");
}

std::string sfx_output_path(std::string_view archive_path) {
  NameParts parts = stem_of(archive_path);
  return fmt::format("{}{}.run", parts.folder, parts.stem);
}

}  // namespace quobra
