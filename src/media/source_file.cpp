/*
 * Supplies seekable byte sources backed by a file descriptor or by memory. Both may return fewer
 * bytes than asked for, and system call failures come back as error values.
 */
#include "media/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace quobra {

IoResult<std::unique_ptr<FdSourceFile>> FdSourceFile::open(const std::string& path) {
  int fd;
  do {
    // A signal can interrupt the call, in which case it is repeated. O_CLOEXEC keeps the
    // descriptor from leaking into programs the process starts.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return io_fail(IoError::from_errno(errno));
  // The new object takes over the descriptor and closes it in its destructor.
  return std::make_unique<FdSourceFile>(fd);
}

FdSourceFile::~FdSourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

IoResult<std::size_t> FdSourceFile::read(std::span<std::uint8_t> out) {
  for (;;) {
    const ssize_t got = ::read(fd_, out.data(), out.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return io_fail(IoError::from_errno(errno));
  }
}

IoResult<void> FdSourceFile::seek(std::uint64_t offset) {
  // A larger offset would turn negative in the cast to the signed off_t.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return io_fail(IoError::from_errno(EINVAL));
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return io_fail(IoError::from_errno(errno));
  return {};
}

IoResult<std::uint64_t> FdSourceFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return io_fail(IoError::from_errno(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

IoResult<std::size_t> MemorySourceFile::read(std::span<std::uint8_t> out) {
  // Seeking past the end is allowed, so this check also keeps the subtraction below from wrapping.
  if (position_ >= bytes_.size()) return std::size_t{0};
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - position_));
  std::memcpy(out.data(), bytes_.data() + position_, n);
  position_ += n;
  return n;
}

IoResult<void> MemorySourceFile::seek(std::uint64_t offset) {
  position_ = offset;
  return {};
}

}  // namespace quobra
