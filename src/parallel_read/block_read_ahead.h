#pragma once
// The record stream of an engine-2 payload, decoded several blocks at once.
// One feeding thread reads the payload input in order, as the sequential
// reader does (so an encrypted or split archive keeps its single input
// beneath), and hands every block's frames to a decoding thread of its own;
// the reading thread gets the blocks' content strictly in block order. What
// is read, and every error with the point at which it surfaces, is the same
// as with the sequential block reader. The blocks in flight are at most the
// decoder count, and each holds a lease on the process-wide worker memory
// budget for its coder, its frames and its decoded bytes held ahead; a block
// waits for its lease, so the memory held does not grow with the size of a
// group. Like the sequential reader, it follows the coder and the number of
// the block its reads come from, as the reading thread meets them. Owns the
// input and its threads; read by one thread; dropping it stops and joins
// the threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/block_reader.h"
#include "util/byte_stream.h"

namespace quobra {

// Coded bytes of one block read ahead, and decoded bytes held ahead of the
// reader, at most.
inline constexpr std::uint64_t kReadAheadFrameBytes = 32ull << 20;
inline constexpr std::uint64_t kReadAheadDecodedBytes = 64ull << 20;

// How far the job has got, measured in the input's own units (bytes of the
// archive file): `position` is asked on the feeding thread after each piece
// of frames it read; `reached` is told on the reading thread, after each
// read, the position of the input behind the decoded bytes it was handed, so
// progress follows what was decoded and used, never what was read ahead.
// Either may be empty.
struct ReadAheadProgress {
  std::function<std::uint64_t()> position;
  std::function<void(std::uint64_t)> reached;
};

// Takes `input` (positioned at the first block type byte) and starts the
// threads with `decoders` decoding threads (at least 2). When the threads
// cannot be started, `input` is left as it was and the result is null.
std::unique_ptr<BlockStream> start_block_read_ahead(std::unique_ptr<ByteReader>& input, std::size_t decoders,
                                                    ReadAheadProgress progress = {});

}  // namespace quobra
