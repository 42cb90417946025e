#pragma once
// Files as byte streams: an owned descriptor, a reader and a writer over it,
// and buffered layers over any stream. Paths are bytes.
//
// Seam: every write to a file goes through file_write_hook(), which tests
// replace to inject a failed write or a full disk.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/byte_stream.h"

namespace quobra {

// An open descriptor, closed when dropped. Move-only.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { reset(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

using WriteHook = ssize_t (*)(int fd, const void* data, std::size_t size);
// The write function used for every file write; ::write unless a test set
// another. Setting nullptr restores ::write.
void set_file_write_hook(WriteHook hook);
WriteHook file_write_hook();

// Opens for reading (O_RDONLY | O_CLOEXEC).
IoResult<FileHandle> open_for_reading(const std::string& path);
// Opens a path someone handed over, to look at what it holds: the open never
// waits (for a named pipe's writer, say), and anything but a regular file
// fails, a folder as EISDIR, anything else with the message kNotRegularFile.
IoResult<FileHandle> open_for_probing(const std::string& path);
inline constexpr const char* kNotRegularFile = "not a regular file";
// Creates a new file for writing, `mode` less the umask; fails when anything
// (a link too) exists there. Interrupted opens are retried.
IoResult<FileHandle> create_new_file(const std::string& path, mode_t mode = 0666);

// Reads a descriptor it does not own; interrupted reads are repeated.
class FdReader : public ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  int fd_;
};

// Writes a descriptor it does not own; interrupted writes are repeated and a
// write that accepts nothing fails with WriteZero.
class FdWriter : public ByteWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;

 private:
  int fd_;
};

// Reads the next layer through a buffer. The inner reader is borrowed and
// must outlive this one.
class BufferedReader : public ByteReader {
 public:
  BufferedReader(ByteReader& inner, std::size_t capacity) : inner_(inner), buffer_(capacity) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  ByteReader& inner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Collects writes and passes them on in pieces of its capacity; a write at
// least as large as the buffer goes straight through. The inner writer is
// borrowed and must outlive this one; flush() before dropping it.
class BufferedWriter : public ByteWriter {
 public:
  BufferedWriter(ByteWriter& inner, std::size_t capacity) : inner_(inner) { buffer_.reserve(capacity); capacity_ = capacity; }
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  IoResult<void> flush() override;

 private:
  ByteWriter& inner_;
  std::vector<std::uint8_t> buffer_;
  std::size_t capacity_;
};

// Whole-file read, for small files named on the command line.
IoResult<std::vector<std::uint8_t>> read_whole_file(const std::string& path);

// Where a symbolic link at `path` leads, followed link by link (a relative
// target taken from the link's folder) to the file that is no link: that
// file's path, so that a command changing it changes the file and keeps the
// link. `path` itself when it is no link, and when the chain does not end at
// a file that exists (a dangling link, a loop, one that cannot be read).
std::string followed_link_path(const std::string& path);

// The same, but a chain ending at a name where nothing is (a dangling link)
// gives that name: where a file the link leads to is missing for a moment,
// as the first file of a set being replaced is. `path` itself for a loop or
// a link that cannot be read.
std::string link_end_path(const std::string& path);

// The system's text for errno, as IoError messages carry it.
std::string os_error_text(int err);

}  // namespace quobra
