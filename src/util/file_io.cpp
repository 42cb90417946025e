#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/path_parts.h"

namespace quobra {

namespace {
WriteHook g_write_hook = nullptr;
}

void FileHandle::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void set_file_write_hook(WriteHook hook) { g_write_hook = hook; }
WriteHook file_write_hook() { return g_write_hook ? g_write_hook : &::write; }

std::string os_error_text(int err) { return std::strerror(err); }

static IoResult<FileHandle> open_with(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return FileHandle(fd);
    if (errno == EINTR) continue;
    return io_fail(IoError::from_errno(errno));
  }
}

IoResult<FileHandle> open_for_reading(const std::string& path) { return open_with(path, O_RDONLY, 0); }

IoResult<FileHandle> open_for_probing(const std::string& path) {
  // Without O_NONBLOCK a named pipe's open waits for a writer, and a window
  // that looks at a dropped pipe would freeze until one comes.
  auto file = open_with(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (!file) return file;
  struct stat st {};
  if (::fstat(file->get(), &st) != 0) return io_fail(IoError::from_errno(errno));
  if (S_ISDIR(st.st_mode)) return io_fail(IoError::from_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) return io_fail(IoError::other(kNotRegularFile));
  // Reads of a regular file never wait anyway; the flag goes so that whoever
  // reads on sees an ordinary descriptor.
  int flags = ::fcntl(file->get(), F_GETFL);
  if (flags < 0 || ::fcntl(file->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return io_fail(IoError::from_errno(errno));
  return file;
}

IoResult<FileHandle> create_new_file(const std::string& path, mode_t mode) {
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

IoResult<std::size_t> FdReader::read(std::span<std::uint8_t> out) {
  for (;;) {
    ssize_t got = ::read(fd_, out.data(), out.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    return io_fail(IoError::from_errno(errno));
  }
}

IoResult<void> FdWriter::write_all(std::span<const std::uint8_t> data) {
  WriteHook write_fn = file_write_hook();
  while (!data.empty()) {
    ssize_t put = write_fn(fd_, data.data(), data.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return io_fail(IoError::from_errno(errno));
    }
    if (put == 0) return io_fail(IoError(IoErrorKind::WriteZero, "failed to write whole buffer"));
    data = data.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

IoResult<std::size_t> BufferedReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  if (begin_ == end_) {
    if (out.size() >= buffer_.size()) return inner_.read(out);
    auto got = inner_.read(buffer_);
    if (!got) return io_fail(got.error());
    begin_ = 0;
    end_ = *got;
    if (end_ == 0) return 0;
  }
  std::size_t n = std::min(out.size(), end_ - begin_);
  std::memcpy(out.data(), buffer_.data() + begin_, n);
  begin_ += n;
  return n;
}

IoResult<void> BufferedWriter::write_all(std::span<const std::uint8_t> data) {
  if (buffer_.size() + data.size() > capacity_) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  if (data.size() >= capacity_) return inner_.write_all(data);
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  return {};
}

IoResult<void> BufferedWriter::flush() {
  if (!buffer_.empty()) {
    auto written = inner_.write_all(buffer_);
    buffer_.clear();
    if (!written) return written;
  }
  return inner_.flush();
}

IoResult<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  auto file = open_for_reading(path);
  if (!file) return io_fail(file.error());
  FdReader reader(file->get());
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    auto got = reader.read(chunk);
    if (!got) return io_fail(got.error());
    if (*got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + *got);
  }
  return bytes;
}

namespace {

// The name a chain of links at `path` ends at, link by link (a relative
// target taken from the link's folder); with `to_file`, only when a file is
// there. `path` itself otherwise, and for a loop or a link that cannot be read.
std::string link_chain_end(const std::string& path, bool to_file) {
  // As many links as the system itself follows in one path.
  constexpr int kMostLinks = 40;
  std::string at = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return !to_file && hop > 0 && errno == ENOENT ? at : path;
    if (!S_ISLNK(st.st_mode)) return at;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(n));
    at = target.starts_with('/') ? target : path_joined(path_parent_folder(at), target);
  }
  return path;
}

}  // namespace

std::string followed_link_path(const std::string& path) { return link_chain_end(path, true); }

std::string link_end_path(const std::string& path) { return link_chain_end(path, false); }

}  // namespace quobra
