#pragma once
// The file access of the foreign readers: a random-access archive file (the
// ZIP reader reads it at offsets), a sequential reader over it, and a 256 KiB
// buffered reader that the TAR and gzip chains stack on it. Tests and fuzzers
// put a memory file or a failing file in the place of the real one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_stream.h"

namespace quobra {

inline constexpr std::size_t kForeignBufferSize = 256 * 1024;

// An opened archive file. Reads at an offset never move shared state, so the
// file is usable from one thread at a time by any number of readers that
// each keep their own position.
class ForeignFile {
 public:
  virtual ~ForeignFile() = default;
  // The file's size from its status at the time of the call.
  virtual IoResult<std::uint64_t> size() = 0;
  // Reads up to out.size() bytes at offset; 0 only at or beyond the end.
  virtual IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

  // Fills all of out from offset; an early end is an unexpected-end error.
  IoResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out);
};

// A file opened read-only; closed when dropped.
class PosixForeignFile final : public ForeignFile {
 public:
  static IoResult<std::unique_ptr<PosixForeignFile>> open(std::string_view path);
  ~PosixForeignFile() override;
  PosixForeignFile(const PosixForeignFile&) = delete;
  PosixForeignFile& operator=(const PosixForeignFile&) = delete;

  IoResult<std::uint64_t> size() override;
  IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  explicit PosixForeignFile(int fd) : fd_(fd) {}
  int fd_;
};

// A file held in memory (tests, fuzzers).
class MemoryForeignFile final : public ForeignFile {
 public:
  explicit MemoryForeignFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  IoResult<std::uint64_t> size() override { return bytes_.size(); }
  IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads a ForeignFile from a start offset onward, at most `limit` bytes.
// The file must outlive the reader.
class FileRangeReader final : public ByteReader {
 public:
  FileRangeReader(ForeignFile& file, std::uint64_t start, std::uint64_t limit = UINT64_MAX)
      : file_(file), position_(start), remaining_(limit) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  ForeignFile& file_;
  std::uint64_t position_;
  std::uint64_t remaining_;
};

// Owns a ForeignFile and reads it from the start: the source of TAR and gzip
// chains, which must keep the file open as long as they live.
class OwningFileReader final : public ByteReader {
 public:
  explicit OwningFileReader(std::unique_ptr<ForeignFile> file) : file_(std::move(file)), range_(*file_, 0) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override { return range_.read(out); }

 private:
  std::unique_ptr<ForeignFile> file_;
  FileRangeReader range_;
};

// A buffered reader over an owned source; reads larger than the buffer go
// straight through.
class OwningBufferedReader final : public ByteReader {
 public:
  explicit OwningBufferedReader(std::unique_ptr<ByteReader> source, std::size_t capacity = kForeignBufferSize)
      : source_(std::move(source)), buffer_(capacity) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::unique_ptr<ByteReader> source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Reads from a ByteReader until out is full or the stream ends, retrying
// interrupted reads; returns how many bytes were read.
IoResult<std::size_t> read_up_to(ByteReader& reader, std::span<std::uint8_t> out);

}  // namespace quobra
