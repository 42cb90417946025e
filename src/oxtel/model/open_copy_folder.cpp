/*
 * Picks the root folder for opened copies, names one folder below it and creates that folder.
 * Choosing the root and creating the folder both go through prepare_spool_root, so the root is
 * checked again right before it is used.
 */
#include "oxtel/model/open_copy_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

#include <fmt/format.h>

#include "desktop/shell_batching.h"
#include "util/display_text.h"
#include "util/user_folders.h"

namespace quobra {

std::string open_copy_root() { return temporary_folder() + "/Oxtel"; }

std::optional<std::filesystem::path> private_open_copy_root() {
  std::filesystem::path shared = open_copy_root();
  if (prepare_spool_root(shared)) return shared;
  const std::optional<std::string> runtime = base_directory("XDG_RUNTIME_DIR");
  if (!runtime) return std::nullopt;
  std::filesystem::path own = std::filesystem::path(*runtime) / "Oxtel";
  if (prepare_spool_root(own)) return own;
  return std::nullopt;
}

std::string open_copy_folder_path(std::string_view root, long long process_id, long long milliseconds) {
  return fmt::format("{}/{}-{}", root, process_id, milliseconds);
}

std::expected<void, std::string> create_open_copy_folder(const std::string& folder) {
  // The root is derived from the folder's own path: for "/tmp/Oxtel/12-34" the folder checked is
  // "/tmp/Oxtel".
  const std::filesystem::path root = std::filesystem::path(folder).parent_path();
  if (!prepare_spool_root(root))
    return std::unexpected(fmt::format("Cannot use the temporary folder '{}': it is not a private folder of yours.",
                                       display_text(root.string())));
  // mkdir fails when the name is taken, even by a symbolic link, so an existing folder is never
  // reused.
  if (::mkdir(folder.c_str(), 0700) != 0)
    return std::unexpected(
        fmt::format("Cannot create the temporary folder '{}': {}", display_text(folder), std::strerror(errno)));
  return {};
}

}  // namespace quobra
