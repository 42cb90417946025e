/*
 * Finds the extractor program in the folder of the running executable, which it learns from the
 * Linux proc link. Failures along the way give an empty result.
 */
#include "gui/program_location.h"

#include <system_error>

namespace quobra {

namespace fs = std::filesystem;

namespace {

// Folds only the ASCII capitals, so the locale plays no part: "OXTEL" matches, while "oxtel.exe"
// already fails on length.
bool is_extractor_name(std::string_view name) {
  constexpr std::string_view kName = "oxtel";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace

std::expected<fs::path, std::string> running_program_path() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return self;
}

std::optional<fs::path> find_extractor_in(const fs::path& folder) {
  std::error_code ec;
  // The exact name first: it is what the packages install, and it spares a
  // listing of the whole folder.
  fs::path exact = folder / "oxtel";
  if (fs::is_regular_file(exact, ec)) return exact;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    if (!is_extractor_name(it->path().filename().native())) continue;
    // An error code of its own keeps one unreadable entry from ending the search; a folder of that
    // name is passed over too.
    std::error_code status_ec;
    if (fs::is_regular_file(it->path(), status_ec)) return it->path();
  }
  return std::nullopt;
}

std::optional<fs::path> find_extractor_program() {
  auto self = running_program_path();
  // The reason for a failed lookup is dropped here; callers see only that nothing was found.
  if (!self || !self->has_parent_path()) return std::nullopt;
  return find_extractor_in(self->parent_path());
}

}  // namespace quobra
