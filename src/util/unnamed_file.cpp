#include "util/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

namespace quobra {

namespace {

// Through the descriptor's entry in /proc, which any process may link from;
// AT_EMPTY_PATH needs a capability most users lack, so it is only the way
// where /proc is not mounted.
int system_link(int fd, const char* path) {
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return -1;
  return ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
}

std::atomic<bool> g_refused{false};
std::atomic<UnnamedLinkFunction> g_link{&system_link};

}  // namespace

IoResult<FileHandle> create_unnamed_file(const std::string& folder) {
  if (g_refused.load()) return io_fail(IoError::from_errno(EOPNOTSUPP));
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return io_fail(IoError::from_errno(errno));
  return FileHandle(fd);
}

bool unnamed_files_unsupported(const IoError& error) {
  // EISDIR comes from kernels that predate O_TMPFILE and take it for a plain
  // open of the folder.
  const int err = error.os_errno();
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

bool folder_takes_unnamed_files(const std::string& folder) {
  auto probe = create_unnamed_file(folder);
  return probe || !unnamed_files_unsupported(probe.error());
}

IoResult<void> link_unnamed_file(int fd, const std::string& path) {
  if (g_link.load()(fd, path.c_str()) != 0) return io_fail(IoError::from_errno(errno));
  return {};
}

void set_unnamed_files_refused_for_tests(bool refused) { g_refused.store(refused); }

void set_unnamed_link_for_tests(UnnamedLinkFunction link_function) {
  g_link.store(link_function ? link_function : &system_link);
}

}  // namespace quobra
