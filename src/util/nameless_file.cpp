#include "util/nameless_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "util/owned_temporaries.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

std::atomic<bool> g_refused{false};

// Through the descriptor's entry in /proc, which any process may link from;
// AT_EMPTY_PATH needs a capability most users lack, so it is only the way
// where /proc is not mounted.
int system_link(int fd, const char* path) {
  const std::string self = fmt::format("/proc/self/fd/{}", fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return -1;
  return ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
}

std::atomic<NamelessLinkFunction> g_link{&system_link};

int link_descriptor(int fd, const std::string& path) { return g_link.load()(fd, path.c_str()); }

}  // namespace

IoResult<FileHandle> create_nameless_file(const std::string& folder, mode_t mode) {
  if (g_refused.load()) return io_fail(IoError::from_errno(EOPNOTSUPP));
  for (;;) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) return FileHandle(fd);
    if (errno != EINTR) return io_fail(IoError::from_errno(errno));
  }
}

bool nameless_files_refused(const IoError& error) {
  // EISDIR comes from kernels that predate O_TMPFILE and take it for a plain
  // open of the folder.
  const int err = error.os_errno();
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

bool folder_takes_nameless_files(const std::string& folder) {
  auto probe = create_nameless_file(folder);
  return probe || !nameless_files_refused(probe.error());
}

IoResult<ScratchFile> create_scratch_file(const std::string& stem_path) {
  auto nameless = create_nameless_file(std::string(path_parent_folder(stem_path)));
  if (nameless) return ScratchFile{std::move(*nameless), {}};
  if (!nameless_files_refused(nameless.error())) return io_fail(nameless.error());
  auto named = create_owned_temporary(stem_path);
  if (!named) return io_fail(named.error());
  return ScratchFile{std::move(named->file), std::move(named->path)};
}

IoResult<FileHandle> open_nameless_for_reading(int fd) {
  return open_for_reading(fmt::format("/proc/self/fd/{}", fd));
}

IoResult<void> name_nameless_file(int fd, const std::string& path) {
  if (link_descriptor(fd, path) != 0) return io_fail(IoError::from_errno(errno));
  return {};
}

void set_nameless_files_refused_for_tests(bool refused) { g_refused.store(refused); }

void set_nameless_link_for_tests(NamelessLinkFunction link_function) {
  g_link.store(link_function ? link_function : &system_link);
}

}  // namespace quobra
