/*
 * Serves reads at an offset from a descriptor or a byte vector, and turns them into sequential
 * streams. Bytes go from read_at to a range reader, which keeps the position, and may then pass
 * through a buffer. For a non-empty span a count of zero means the end, while a short count only
 * means that the caller must ask again.
 */
#include "foreign/foreign_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quobra {

IoResult<void> ForeignFile::read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    auto got = read_at(offset, out);
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return io_fail(got.error());
    }
    // Without this check a file that ends early would keep the loop running forever.
    if (*got == 0) return io_fail(IoError::unexpected_eof());
    out = out.subspan(*got);
    offset += *got;
  }
  return {};
}

IoResult<std::unique_ptr<PosixForeignFile>> PosixForeignFile::open(std::string_view path) {
  // The view need not end in a NUL, which ::open requires, so the path is copied.
  std::string p(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_fail(IoError::from_errno(errno));
  return std::unique_ptr<PosixForeignFile>(new PosixForeignFile(fd));
}

PosixForeignFile::~PosixForeignFile() { ::close(fd_); }

IoResult<std::uint64_t> PosixForeignFile::size() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return io_fail(IoError::from_errno(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

IoResult<std::size_t> PosixForeignFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  // Past this limit the cast to the signed off_t would turn negative, so such an offset counts as
  // beyond the end.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return std::size_t{0};
  for (;;) {
    ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return io_fail(IoError::from_errno(errno));
  }
}

IoResult<std::size_t> MemoryForeignFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (offset >= bytes_.size()) return std::size_t{0};
  // The offset is below the size here, so the subtraction cannot wrap: 10 bytes at offset 7 leave
  // at most 3.
  std::size_t n = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return n;
}

IoResult<std::size_t> FileRangeReader::read(std::span<std::uint8_t> out) {
  if (remaining_ == 0 || out.empty()) return std::size_t{0};
  // Clamping first keeps the later subtraction from remaining_ from wrapping below zero.
  if (out.size() > remaining_) out = out.first(static_cast<std::size_t>(remaining_));
  auto got = file_.read_at(position_, out);
  if (!got) return got;
  position_ += *got;
  remaining_ -= *got;
  return got;
}

IoResult<std::size_t> OwningBufferedReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return std::size_t{0};
  if (begin_ == end_) {
    // A zero-capacity buffer always takes this path, so the refill below never gets an empty span.
    if (out.size() >= buffer_.size()) return source_->read(out);
    auto got = source_->read(buffer_);
    if (!got) return got;
    begin_ = 0;
    end_ = *got;
    if (end_ == 0) return std::size_t{0};
  }
  std::size_t n = std::min(out.size(), end_ - begin_);
  std::memcpy(out.data(), buffer_.data() + begin_, n);
  begin_ += n;
  return n;
}

IoResult<std::size_t> read_up_to(ByteReader& reader, std::span<std::uint8_t> out) {
  std::size_t total = 0;
  while (total < out.size()) {
    auto got = reader.read(out.subspan(total));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      // Bytes read before the error are not reported; the caller gets only the error.
      return io_fail(got.error());
    }
    if (*got == 0) break;
    total += *got;
  }
  return total;
}

}  // namespace quobra
