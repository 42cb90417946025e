#pragma once
// Writes a media file as the filtered stream of its entry: the head before
// the payload unchanged, the payload through the chosen method, the tail
// unchanged. Runs on the adder's worker thread; everything belongs to one call.

#include <cstdint>
#include <span>
#include <string_view>

#include "job/command_error.h"
#include "media/filter_frame_writer.h"
#include "media/media_format.h"
#include "util/byte_stream.h"
#include "util/crc32.h"

namespace quobra {

// The adder's reader over a media file: never reads more than the size
// recorded for the entry, and hashes every byte it reads. Borrows the file.
class MediaSourceReader {
 public:
  MediaSourceReader(ByteReader& file, std::uint64_t expected) : file_(file), expected_(expected) {}

  // Fills all of out. The file ending early is the unexpected end "file
  // became shorter while it was being archived"; running out of expected
  // bytes first is the unexpected end "failed to fill whole buffer".
  IoResult<void> read(std::span<std::uint8_t> out);

  std::uint64_t expected() const { return expected_; }
  std::uint32_t crc32() const { return crc_.value(); }

 private:
  ByteReader& file_;
  std::uint64_t expected_;
  Crc32 crc_;
};

inline IoResult<void> read_media_source(MediaSourceReader& reader, std::span<std::uint8_t> out) {
  return reader.read(out);
}

// Copies n bytes unchanged from the source into the frames, 64 KiB at a time.
IoResult<void> copy_raw_into_frames(MediaSourceReader& source, FilterFrameWriter& frames, std::uint64_t n);

// Writes the whole filtered stream of the file (not the terminator) for a
// probe of status Audio or Image and its method. The caller checks
// afterwards that the source expects no more bytes.
IoResult<void> encode_media_stream(MediaSourceReader& source, std::uint64_t file_size, const MediaProbe& probe,
                                   FilterMethod method, unsigned effort, FilterFrameWriter& frames);

// The CommandError of a failed encoding, with the quoted file name as context.
CommandError wrap_media_error(std::string_view file_name, IoError error);

}  // namespace quobra
