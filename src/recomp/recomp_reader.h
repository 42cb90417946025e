#pragma once
// Walks a Deflate-recompression container segment by segment and hands the
// file's bytes, raw parts and rebuilt streams, to an output in order. The
// same walk serves extraction, testing, printing and the adder's
// verification, so every check holds for all of them.

#include <cstdint>
#include <span>
#include <vector>

#include "media/entry_output.h"
#include "media/filter_frame_reader.h"
#include "recomp/held_bytes.h"
#include "util/io_error.h"

namespace quobra {

// Where the container's bytes come from. take() gives exactly n bytes,
// either a view into memory the input owns or bytes read into `storage`;
// the view lives until the next call. set_aside() passes over the next n
// bytes and gives them back to be read after what follows them (see
// held_bytes.h); it lives until the segment is rebuilt.
class RecompInput {
 public:
  virtual ~RecompInput() = default;
  virtual IoResult<std::span<const std::uint8_t>> take(std::size_t n, std::vector<std::uint8_t>& storage) = 0;
  virtual IoResult<std::unique_ptr<HeldBytes>> set_aside(std::uint64_t n) = 0;
};

class RecompOutput {
 public:
  virtual ~RecompOutput() = default;
  virtual IoResult<void> put(std::span<const std::uint8_t> bytes) = 0;
};

// Produces the file of `entry_size` bytes. Fails with an invalid-data error
// of the texts users see ("Deflate segment is longer than the file", ...),
// with the input's or output's error, or with an unexpected end. Streams
// are rebuilt a window at a time and their bytes handed on as they come,
// so a stream that turns out longer than the file fails once its bytes
// would pass the entry's size, after the part that fits.
IoResult<void> walk_recomp_container(RecompInput& input, std::uint64_t entry_size, RecompOutput& output);

// Decodes a filtered entry of kind 3 from its frames into the entry output.
// The caller makes the closing checks of every filtered entry afterwards.
// Plain bytes set aside are charged to the process's recompression budget.
IoResult<void> decode_recomp_container(FilterFrameReader& frames, EntryOutputWriter& out, std::uint64_t entry_size);

IoError deflate_wrong_length_error();

}  // namespace quobra
