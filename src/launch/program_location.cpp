/*
 * Finds the running program's path and looks for a named program in a folder. The searches beside
 * the running program take the folder from that path and then use the same find_program_in as the
 * searches in a given folder. Failures to read the file system come back as an error text or an
 * empty result.
 */
#include "launch/program_location.h"

#include <system_error>

#include "util/ascii_case.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {


std::optional<fs::path> find_beside_running_program(std::string_view name) {
  auto self = running_program_path();
  if (!self || !self->has_parent_path()) return std::nullopt;
  return find_program_in(self->parent_path(), name);
}

}  // namespace

std::expected<fs::path, std::string> running_program_path() {
  std::error_code ec;
  // On Linux this link leads to the executable of the current process, so neither argv nor the
  // working directory matters.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(ec.message());
  return self;
}

std::optional<fs::path> find_program_in(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  // The exact name wins over any other spelling, whatever the listing order.
  const fs::path exact = folder / fs::path(std::string(name));
  if (fs::is_regular_file(exact, ec)) return exact;
  // A missing exact file may have left an error in ec; constructing the iterator sets it anew, so
  // the next check concerns only opening the folder.
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    if (!equals_ignoring_ascii_case(it->path().filename().native(), name)) continue;
    std::error_code status_ec;
    // An entry whose status cannot be read, such as a dangling link, counts as not regular and the
    // search goes on.
    if (fs::is_regular_file(it->path(), status_ec)) return it->path();
  }
  return std::nullopt;
}

std::optional<fs::path> find_extractor_in(const fs::path& folder) {
  return find_program_in(folder, kExtractorProgramName);
}

std::optional<fs::path> find_extractor_program() { return find_beside_running_program(kExtractorProgramName); }

std::optional<fs::path> find_archiver_in(const fs::path& folder) {
  return find_program_in(folder, kArchiverProgramName);
}

std::optional<fs::path> find_archiver_program() { return find_beside_running_program(kArchiverProgramName); }

}  // namespace quobra
