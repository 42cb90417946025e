#pragma once
// The bottom of the reading stack: an archive read as one continuous stream
// across its volumes, starting inside a self-extracting file when the file
// ends with a valid trailer. Every byte read is added to BYTES_DONE unless
// the reader was told that another layer publishes progress. Reads forward
// only; one thread at a time. A first volume that is not a regular file
// (a folder, a named pipe) reads as empty, and no open ever waits. A first
// volume named through a symbolic link is the file the link leads to: the
// other volumes are those beside it, and a missing one is named there.

#include <cstdint>
#include <memory>
#include <string>

#include "util/byte_stream.h"
#include "util/file_io.h"

namespace quobra {

class VolumeReader : public ByteReader {
 public:
  static IoResult<std::unique_ptr<VolumeReader>> open(std::string path);
  VolumeReader(const VolumeReader&) = delete;
  VolumeReader& operator=(const VolumeReader&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

  // For an archive whose header names no volume size: it is one file, so
  // the reader never continues into files that merely carry its volume
  // names. Called before the end of volume 1 is reached.
  void keep_to_first_volume();

  std::uint64_t total_size() const { return total_size_; }
  // Bytes read so far across all volumes.
  std::uint64_t bytes_read() const { return bytes_read_; }
  // False: reads no longer touch BYTES_DONE (a read-ahead publishes what the
  // job has used instead). Call only while no other thread reads.
  void publish_progress(bool on) { publish_progress_ = on; }
  std::uint32_t volume_count() const { return volume_count_; }

 private:
  VolumeReader() = default;
  IoResult<void> open_volume(std::uint32_t n);

  std::string base_path_;
  std::uint64_t first_offset_ = 0;
  std::uint64_t first_length_ = 0;
  std::uint64_t remaining_ = 0;
  std::uint64_t read_in_volume_ = 0;
  std::uint64_t continue_threshold_ = 0;
  std::uint64_t total_size_ = 0;
  std::uint64_t bytes_read_ = 0;
  bool publish_progress_ = true;
  std::uint32_t current_volume_ = 0;
  std::uint32_t volume_count_ = 1;
  FileHandle current_file_;
};

// (exists, size) of volume n, following links; exists only when the size is
// above 0. Volume n sits beside the file a link at `path` leads to.
struct VolumeProbe {
  bool exists = false;
  std::uint64_t size = 0;
};
VolumeProbe probe_volume(const std::string& path, std::uint32_t n);

}  // namespace quobra
