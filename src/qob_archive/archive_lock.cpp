#include "qob_archive/archive_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "util/display_text.h"

namespace quobra {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

CommandError archive_being_changed(const std::string& path) {
  return CommandError{CommandErrorKind::Fatal,
                      fmt::format("'{}' is being changed by another program.", display_text(path))};
}

std::expected<ArchiveLock, CommandError> ArchiveLock::take(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ArchiveLock(path, FileHandle(), 0, 0);
  FileHandle file(fd);
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // A file system without locks (ENOLCK, EINVAL) still gets the check of the
  // name before replacing.
  if (locked != 0 && errno == EWOULDBLOCK) return std::unexpected(archive_being_changed(path));
  struct stat held {};
  if (::fstat(fd, &held) != 0) return ArchiveLock(path, FileHandle(), 0, 0);
  ArchiveLock lock(path, std::move(file), held.st_dev, held.st_ino);
  // The writer that held the lock until a moment ago may have replaced the
  // file just opened: that file is no longer the archive.
  if (auto named = lock.still_named(); !named) return std::unexpected(named.error());
  return lock;
}

std::expected<void, CommandError> ArchiveLock::still_named() const {
  struct stat now {};
  const bool named = ::lstat(path_.c_str(), &now) == 0;
  if (!file_.valid()) {
    if (named) return std::unexpected(archive_being_changed(path_));
    return {};
  }
  struct stat held {};
  held.st_dev = dev_;
  held.st_ino = ino_;
  if (!named || !same_file(now, held)) return std::unexpected(archive_being_changed(path_));
  return {};
}

}  // namespace quobra
