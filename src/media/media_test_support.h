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
#include "util/memory_streams.h"

namespace quobra::testing_support {

// Cut into small pieces by default, so decoders meet short reads.
class VectorReader final : public ByteReader {
 public:
  explicit VectorReader(std::span<const std::uint8_t> bytes, std::size_t piece = 1000) : span_(bytes, piece) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override { return span_.read(out); }
  std::size_t position() const { return span_.position(); }

 private:
  SpanReader span_;
};
using quobra::VectorWriter;

using Bytes = std::vector<std::uint8_t>;


// Hands out at most `piece` bytes per read, so that every caller's loop is exercised.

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
