/*
 * Takes a core of the running process by forking a child that runs gcore on its parent, and counts
 * byte patterns in a file such as that core. dump_this_process finds gcore on PATH, waits for the
 * child and, when no core results, returns gcore's own output read back from a log in the same
 * folder. count_in_file streams the file through one 8 MiB buffer, so memory use does not grow
 * with the size of the core.
 */
#include "util/core_dump_for_tests.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace quobra::testing {
namespace {

namespace fs = std::filesystem;

std::string program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
    // POSIX reads an empty entry, as in "/a::/b", as the current folder; it is skipped, so a
    // program lying there is not picked up.
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + std::string(name);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::expected<std::string, std::string> dump_this_process(const std::string& folder) {
  const std::string gcore = program_on_path("gcore");
  if (gcore.empty()) return std::unexpected("gcore (gdb) is not installed");
  // Where the kernel restricts ptrace to ancestors, allow the child to attach.
  (void)::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string prefix = folder + "/core";
  // Taken before the fork, so it names the parent, the process to dump. gcore appends it to the
  // prefix: process 1234 gives core.1234.
  const std::string pid = std::to_string(::getpid());
  const std::string log = folder + "/gcore.log";
  pid_t child = ::fork();
  if (child < 0) return std::unexpected(std::string("fork: ") + std::strerror(errno));
  if (child == 0) {
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execl(gcore.c_str(), gcore.c_str(), "-o", prefix.c_str(), pid.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string core = prefix + "." + pid;
  std::error_code ec;
  // An exit code of 127 means exec itself failed; the file check catches a gcore that reports
  // success without leaving a core.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::is_regular_file(core, ec))
    return std::unexpected("gcore could not dump this process: " + text_of(log));
  return core;
}

std::expected<std::size_t, std::string> count_in_file(const std::string& path, std::string_view needle) {
  if (needle.empty()) return std::unexpected("empty needle");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string("open: ") + std::strerror(errno));
  std::size_t count = 0;
  // Each block starts with the last needle.size() - 1 bytes of the one
  // before, so an occurrence across a block border is seen once.
  std::vector<char> block(8u << 20);
  std::size_t kept = 0;
  for (;;) {
    ssize_t got = ::read(fd, block.data() + kept, block.size() - kept);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::unexpected(std::string("read: ") + std::strerror(errno));
    }
    if (got == 0) break;
    std::string_view bytes(block.data(), kept + static_cast<std::size_t>(got));
    for (std::size_t at = bytes.find(needle); at != std::string_view::npos; at = bytes.find(needle, at + 1)) ++count;
    // One byte less than the needle cannot hold a whole match, so nothing is counted twice:
    // "secret" carries over 5 bytes.
    kept = std::min(bytes.size(), needle.size() - 1);
    std::memmove(block.data(), bytes.data() + bytes.size() - kept, kept);
  }
  ::close(fd);
  return count;
}

}  // namespace quobra::testing
