#include "split/volume_lookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "qob_format/archive_format.h"
#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "util/file_io.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

struct PathParts {
  std::string folder;  // with its trailing '/', or empty
  std::string name;
};

PathParts split_path(const std::string& path) {
  return {std::string(path_folder_prefix(path)), std::string(path_last_component(path))};
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// ".q01".."q99" in either case, or three or more digits (".100" onwards).
bool is_volume_extension(std::string_view ext) {
  if (ext.size() < 3) return false;
  if (ext.size() == 3 && (ext[0] == 'q' || ext[0] == 'Q') && is_ascii_digit(ext[1]) && is_ascii_digit(ext[2]))
    return true;
  for (char c : ext)
    if (!is_ascii_digit(c)) return false;
  return true;
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The 12 fixed header bytes of the archive in the file: at its start, or
// where a self-extractor trailer says the archive begins.
std::optional<std::array<std::uint8_t, kFixedHeaderSize>> read_fixed_header(const std::string& path) {
  std::uint64_t offset = 0;
  if (auto sfx = probe_sfx_trailer(path)) offset = sfx->archive_offset;
  auto file = open_for_probing(path);
  if (!file) return std::nullopt;
  std::array<std::uint8_t, kFixedHeaderSize> bytes{};
  if (::pread(file->get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(bytes.size()))
    return std::nullopt;
  return bytes;
}

bool starts_with_signature(const std::string& path) {
  auto file = open_for_probing(path);
  if (!file) return false;
  std::uint8_t head[kArchiveSignature.size()];
  return ::pread(file->get(), head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
         std::memcmp(head, kArchiveSignature.data(), sizeof head) == 0;
}

}  // namespace

std::string find_first_volume(const std::string& path) {
  PathParts parts = split_path(path);
  // Split the raw bytes: the dot and the digits are ASCII either way, and a
  // name that is not UTF-8 still finds its siblings.
  const std::string& name = parts.name;
  std::size_t dot = name.rfind('.');
  if (name.empty() || dot == std::string::npos || dot == 0) return path;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  if (!is_volume_extension(ext)) return path;
  const bool q_form = ext.size() == 3 && (ext[0] == 'q' || ext[0] == 'Q');
  const std::string stem = parts.folder + name.substr(0, dot);
  auto qualifies = [&](const std::string& candidate) {
    return is_regular_file(candidate) && (q_form || probe_sfx_trailer(candidate) || starts_with_signature(candidate));
  };
  const std::string archive = stem + ".qob", self_extractor = stem + ".run";
  if (qualifies(archive)) {
    // Both share the volume names; the volumes are the split one's.
    if (!header_names_volume_size(archive) && header_names_volume_size(self_extractor) && qualifies(self_extractor))
      return self_extractor;
    return archive;
  }
  if (qualifies(self_extractor)) return self_extractor;
  return path;
}

std::optional<std::string> find_other_volume_owner(const std::string& output_path, bool writing_volumes) {
  const std::string second_volume = volume_file_name(output_path, 2);
  struct stat st {};
  if (!writing_volumes && (::stat(second_volume.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return std::nullopt;
  PathParts parts = split_path(output_path);
  const std::string folder = parts.folder.empty() ? "." : parts.folder;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), &::closedir);
  if (!listing) return std::nullopt;
  while (const dirent* entry = ::readdir(listing.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name == parts.name) continue;
    std::string sibling = parts.folder + name;
    if (volume_file_name(sibling, 2) != second_volume) continue;  // another stem
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0 && is_volume_extension(std::string_view(name).substr(dot + 1)))
      continue;  // a volume of the set, not an archive that owns it
    if (header_names_volume_size(sibling)) return sibling;
  }
  return std::nullopt;
}

bool header_names_volume_size(const std::string& path) {
  if (!is_regular_file(path)) return false;
  auto header = read_fixed_header(path);
  return header && std::memcmp(header->data(), kArchiveSignature.data(), kArchiveSignature.size()) == 0 &&
         ((*header)[9] & kFlagVolumeSize) != 0;
}

}  // namespace quobra
