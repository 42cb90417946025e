#pragma once
// The output side of decoding one entry: the destination (a file, standard
// output, or nothing when only testing), the count of bytes written and
// their CRC-32. Borrows the destination, which must outlive it.

#include <cstdint>
#include <span>

#include "util/byte_stream.h"
#include "util/crc32.h"

namespace quobra {

class EntryOutputWriter {
 public:
  // A null destination only counts and hashes (the test command).
  explicit EntryOutputWriter(ByteWriter* destination) : destination_(destination) {}

  IoResult<void> write(std::span<const std::uint8_t> bytes);
  std::uint64_t written() const { return written_; }
  std::uint32_t crc32() const { return crc_.value(); }

 private:
  ByteWriter* destination_;
  Crc32 crc_;
  std::uint64_t written_ = 0;
};

inline IoResult<void> write_entry_output(EntryOutputWriter& out, std::span<const std::uint8_t> bytes) {
  return out.write(bytes);
}

class FilterFrameReader;
// Moves exactly n bytes from the frames to the output in 64 KiB pieces.
IoResult<void> copy_filter_bytes(FilterFrameReader& frames, EntryOutputWriter& out, std::uint64_t n);

}  // namespace quobra
