/*
 * Renames files through a replaceable function pointer and, where an exclusive rename is not
 * supported, falls back first to a hard link, then to an existence check before a plain rename.
 */
#include "util/exclusive_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace quobra {

namespace {

int system_rename(const char* from, const char* to, unsigned int flags) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

std::atomic<RenameFunction> g_rename{&system_rename};

}  // namespace

void set_rename_function_for_tests(RenameFunction rename_function) {
  g_rename.store(rename_function ? rename_function : &system_rename);
}

IoResult<void> rename_replacing(const std::string& from, const std::string& to) {
  if (g_rename.load()(from.c_str(), to.c_str(), 0) != 0) return io_fail(IoError::from_errno(errno));
  return {};
}

IoResult<void> rename_without_replacing(const std::string& from, const std::string& to) {
  if (g_rename.load()(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // These errors can mean that the flag is not supported here; any other, EEXIST included, is the
  // final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return io_fail(IoError::from_errno(errno));
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return {};
  }
  if (errno == EEXIST) return io_fail(IoError::from_errno(EEXIST));
  struct stat st {};
  // lstat does not follow links, so even a dangling link at `to` counts as taken.
  if (::lstat(to.c_str(), &st) == 0) return io_fail(IoError::from_errno(EEXIST));
  return rename_replacing(from, to);
}

}  // namespace quobra
