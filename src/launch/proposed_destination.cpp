/*
 * Derives the extraction folder from the archive's path by text alone, keeping the raw bytes for
 * the real path and converting only the version to be shown.
 */
#include "launch/proposed_destination.h"

#include "util/display_text.h"

namespace quobra {

namespace fs = std::filesystem;

std::string file_stem_text(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

fs::path proposed_extract_path(const fs::path& archive) {
  std::string stem = file_stem_text(archive);
  // "photos.qob" gives "photos". "photos" and ".qob" come back whole, equal to the archive's own
  // name, and so become "photos-files" and ".qob-files".
  if (stem.empty()) stem = "archive";
  else if (stem == archive.filename().string()) stem += "-files";
  return archive.parent_path() / stem;
}

std::string proposed_extract_folder(const fs::path& archive) {
  return display_text(proposed_extract_path(archive).string());
}

}  // namespace quobra
