#pragma once
// Reading a package file in place, never whole: where its header, body and
// tag lie, the tag computed over the body as stored, and the record stream
// decrypted and decompressed piece by piece. Memory stays within a few
// buffers whatever the package's size. Each object belongs to one thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "package/package_cipher.h"
#include "util/byte_stream.h"
#include "util/file_io.h"

namespace quobra {

// The package file, read at any offset: a regular file in place; anything
// else (a pipe, a device) is read into memory first, up to a limit.
class PackageSource {
 public:
  // Bytes held at most for a source that is not a regular file.
  static constexpr std::uint64_t kMaxUnseekableBytes = 64ull << 20;

  // Fails with the system's error; a source longer than `max_size` (or, not
  // being a regular file, than kMaxUnseekableBytes) gives too_large().
  static IoResult<std::unique_ptr<PackageSource>> open(const std::string& path, std::uint64_t max_size);
  bool too_large() const { return too_large_; }
  std::uint64_t size() const { return size_; }
  // Up to out.size() bytes from `offset`; 0 at the end.
  IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  PackageSource() = default;
  FileHandle file_;
  std::vector<std::uint8_t> memory_;  // a source that is not a regular file
  std::uint64_t size_ = 0;
  bool too_large_ = false;
};

// Where the parts of a package lie.
struct PackageLayout {
  std::string header_text;
  std::uint64_t body_offset = 0;
  std::uint64_t body_size = 0;
  std::optional<PackageTag> tag;  // encrypted packages only
};

// The checks and messages of split_package_file, without holding the file:
// "Not a Quobra package (.qob).", "The package has no header.", "The package
// header is too large.", "The package header is not text.", "The package is
// truncated.", or the read failure's text as "Cannot open '{}': {}" wants it
// (returned as is; the caller words it).
std::expected<PackageLayout, std::string> locate_package_parts(const PackageSource& source);

// Called after each piece of the body read, with its length; returns false
// to stop (the job was cancelled).
using BodyPieceObserver = std::function<bool(std::uint64_t)>;

// The tag over the header text and the stored body, read piece by piece.
// None when reading failed or the observer stopped it.
std::optional<PackageTag> compute_package_tag_of(const PackageSource& source, const PackageLayout& layout,
                                                 const SecretBytes& keys, const BodyPieceObserver& observer);

// The record stream: the stored body read in pieces, decrypted when a
// keystream is given, decompressed as Zstandard frames. Failures are
// InvalidData with the finished message: "The package body is not readable:
// {}", or "The package is too large to open." once more than `limit` bytes
// came out; a stop by the observer is IoError::cancelled(). Borrows the
// source, which must outlive it.
class PackageBodyReader final : public ByteReader {
 public:
  PackageBodyReader(const PackageSource& source, const PackageLayout& layout, std::unique_ptr<PackageKeystream> keys,
                    std::uint64_t limit, BodyPieceObserver observer);
  ~PackageBodyReader() override;
  PackageBodyReader(const PackageBodyReader&) = delete;
  PackageBodyReader& operator=(const PackageBodyReader&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;
  // The record stream's length as the first frame's header states it, once
  // something was read; none when the frame does not say.
  std::optional<std::uint64_t> stated_size() const { return stated_size_; }

 private:
  struct State;
  IoResult<void> fill_input();

  const PackageSource& source_;
  std::uint64_t offset_;
  std::uint64_t end_;
  std::unique_ptr<PackageKeystream> keys_;
  std::uint64_t limit_;
  BodyPieceObserver observer_;
  std::unique_ptr<State> state_;
  std::optional<std::uint64_t> stated_size_;
  std::uint64_t produced_ = 0;
  bool first_ = true;
};

}  // namespace quobra
