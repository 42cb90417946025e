#pragma once
// Byte sources and sinks that the archive layers stack on one another
// (volumes, counting buffer, encryption, coders, filter frames). A layer that
// wraps another does not own it unless its own contract says so.

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/io_error.h"

namespace quobra {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to out.size() bytes; 0 means the end of the stream.
  virtual IoResult<std::size_t> read(std::span<std::uint8_t> out) = 0;

  // Fills all of out, repeating interrupted and short reads; the stream
  // ending first is an unexpected-end error.
  IoResult<void> read_exact(std::span<std::uint8_t> out);
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all of data or fails.
  virtual IoResult<void> write_all(std::span<const std::uint8_t> data) = 0;
  virtual IoResult<void> flush() { return {}; }
};

}  // namespace quobra
