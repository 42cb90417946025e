/*
 * Walks the process's descriptor links in /proc and keeps the largest size among those whose
 * target is a nameless file under the folder.
 */
#include "util/open_files_for_tests.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "util/temp_dir_for_tests.h"

namespace quobra::testing {

std::uint64_t largest_nameless_file(pid_t pid, const std::string& folder) {
  std::uint64_t largest = 0;
  const std::string fds = fmt::format("/proc/{}/fd", pid);
  for (const auto& fd : list_folder(fds)) {
    char target[4096];
    const ssize_t n = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string_view link(target, static_cast<std::size_t>(n));
    struct stat st {};
    // Linux appends " (deleted)" to the link of a file without a name; stat through the entry
    // still reaches the open file.
    if (link.starts_with(folder + "/") && link.ends_with(" (deleted)") && ::stat((fds + "/" + fd).c_str(), &st) == 0)
      largest = std::max(largest, static_cast<std::uint64_t>(st.st_size));
  }
  return largest;
}

}  // namespace quobra::testing
