#pragma once
// The seam through which the media probe and the trial read a source file:
// a byte reader that can also be moved to an absolute offset. Tests use the
// memory form and wrap it to inject failures.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "util/byte_stream.h"

namespace quobra {

class SourceFile : public ByteReader {
 public:
  virtual IoResult<void> seek(std::uint64_t offset) = 0;
};

// A file opened read-only; closed when dropped. Not copyable.
class FdSourceFile final : public SourceFile {
 public:
  static IoResult<std::unique_ptr<FdSourceFile>> open(const std::string& path);
  explicit FdSourceFile(int fd) : fd_(fd) {}
  ~FdSourceFile() override;
  FdSourceFile(const FdSourceFile&) = delete;
  FdSourceFile& operator=(const FdSourceFile&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;
  IoResult<void> seek(std::uint64_t offset) override;
  // The size from the file's metadata.
  IoResult<std::uint64_t> size() const;

 private:
  int fd_;
};

// Reads a byte buffer that must outlive it.
class MemorySourceFile final : public SourceFile {
 public:
  explicit MemorySourceFile(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;
  IoResult<void> seek(std::uint64_t offset) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

}  // namespace quobra
