#pragma once
// Test helpers shared by the media tests: in-memory sinks and sources and a
// whole-entry encode/decode through the frame layer.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "media/filter_frame_reader.h"
#include "media/filter_frame_writer.h"
#include "media/filter_params.h"
#include "media/media_probe.h"
#include "media/media_stream_reader.h"
#include "media/media_stream_writer.h"
#include "media/nac_self_check.h"

namespace quobra::testing_support {

using Bytes = std::vector<std::uint8_t>;

class VectorWriter final : public ByteWriter {
 public:
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    if (fail_after && bytes.size() + data.size() > *fail_after) return io_fail(IoError::from_errno(ENOSPC));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {};
  }
  Bytes bytes;
  std::optional<std::size_t> fail_after;
};

// Hands out at most `piece` bytes per read, so that every caller's loop is exercised.
class VectorReader final : public ByteReader {
 public:
  explicit VectorReader(std::span<const std::uint8_t> bytes, std::size_t piece = 1000) : bytes_(bytes), piece_(piece) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min({out.size(), piece_, bytes_.size() - position_});
    if (n > 0) std::memcpy(out.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

struct EncodedEntry {
  FilterHeader header;
  Bytes frames;  // frames and terminator
  std::uint32_t crc = 0;
};

// Probes `file` and encodes it with `method`, as an adder does.
inline IoResult<EncodedEntry> encode_entry(const Bytes& file, FilterMethod method, unsigned effort = 1) {
  MemorySourceFile source(file);
  const MediaProbe probe = probe_media_file(source, file.size());
  if (probe.status == MediaStatus::NotMedia) return io_fail(IoError::other("not media"));
  EncodedEntry entry;
  entry.header = {static_cast<FilterKind>(static_cast<unsigned>(probe.status) + 1), method, encode_media_params(probe)};
  VectorWriter sink;
  FilterFrameWriter frames(sink);
  MediaSourceReader reader(source, file.size());
  if (auto r = encode_media_stream(reader, file.size(), probe, method, effort, frames); !r) return io_fail(r.error());
  if (reader.expected() != 0) return io_fail(IoError::other("source not consumed"));
  if (auto r = frames.finish(); !r) return io_fail(r.error());
  entry.frames = std::move(sink.bytes);
  entry.crc = reader.crc32();
  return entry;
}

struct DecodedEntry {
  Bytes bytes;
  std::uint32_t crc = 0;
};

inline std::expected<DecodedEntry, CommandError> decode_entry(const FilterHeader& header, const Bytes& stored,
                                                              std::uint64_t size, std::size_t piece = 1000) {
  VectorReader blocks(stored, piece);
  FilterFrameReader frames(blocks);
  VectorWriter sink;
  EntryOutputWriter out(&sink);
  if (auto r = decode_media_entry(frames, header, size, "e.wav", out); !r) return std::unexpected(r.error());
  return DecodedEntry{std::move(sink.bytes), out.crc32()};
}

}  // namespace quobra::testing_support
