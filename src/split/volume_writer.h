#pragma once
// The bottom of the writing stack: the archive's bytes go into one file or
// into volumes of a fixed size, nameless (O_TMPFILE) where the folder's file
// system allows it and else under temporary names that carry the process id
// (".quobra-{pid}.tmp"), and finish_output() gives them their final names
// in one step (set_placement.h).
// Dropping an unfinished writer removes every named part, so a failed or
// cancelled write leaves no partial archive, and a killed one none either
// where the parts are nameless.
// Owned by one command; one thread at a time.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "split/set_placement.h"
#include "util/byte_stream.h"
#include "util/file_io.h"
#include "util/io_error.h"

namespace quobra {

// The first stub_length bytes of stub_path become the program part of a
// self-extracting output.
struct SfxStub {
  std::string path;
  std::uint64_t length = 0;
};

class VolumeWriter : public ByteWriter {
 public:
  // Opens part 1 (base_path + the temporary tag). volume_size is raised to 65,536 and
  // only matters when split is set. When another archive of the same stem
  // owns the volume names (find_other_volume_owner), a split output is
  // refused, and so is a one-file output replacing a split archive (whose
  // stale volumes could not be told from the other's); any other one-file
  // output is written and leaves those volumes alone.
  static IoResult<std::unique_ptr<VolumeWriter>> create(std::string base_path, bool split,
                                                        std::uint64_t volume_size,
                                                        std::optional<SfxStub> stub);
  ~VolumeWriter() override;
  VolumeWriter(const VolumeWriter&) = delete;
  VolumeWriter& operator=(const VolumeWriter&) = delete;

  IoResult<void> write_all(std::span<const std::uint8_t> data) override;

  // Synchronises the last part, builds the self-extracting file when a stub
  // was given (nameless, or under base_path + ".sfx" + the tag), and places
  // the whole set with place_volume_set() as `naming` says: the old set,
  // with its stale tail when it was split, goes only once the new one has
  // every name. Returns the number of volumes. A name found taken fails
  // with "File exists" (EEXIST) and that name in `*taken`; on any failure
  // the drop removes every part and the names stay as they were.
  static IoResult<std::uint32_t> finish_output(std::unique_ptr<VolumeWriter> writer, SetNaming naming,
                                               std::string* taken = nullptr);

  const std::string& base_path() const { return base_path_; }
  // Lowers the volume limit (89,999, the most a reader follows) so that tests
  // can reach it with a small set.
  void limit_volumes_for_tests(std::uint32_t max_volumes) { max_volumes_ = max_volumes; }
  std::size_t part_count() const { return parts_.size(); }

 private:
  VolumeWriter(std::string base_path, bool split, std::uint64_t volume_size, std::optional<SfxStub> stub);
  IoResult<void> open_part(std::uint32_t n);
  IoResult<void> next_part();
  IoResult<std::uint32_t> finish(SetNaming naming, std::string* taken);
  // A volume file being written: nameless (temp_path empty) and open until it
  // is named, or under its temporary name and closed once finished.
  struct Part {
    FileHandle file;
    std::string temp_path;
  };
  // At most this many nameless parts are held open for their naming; the
  // further ones of a very long set are named temporaries.
  static constexpr std::size_t kMostNamelessParts = 256;
  // The self-extracting file made of the program part and `first`, whole
  // and synchronised, not yet named.
  IoResult<Part> build_self_extractor(Part& first);

  bool split_;
  std::uint64_t volume_size_;
  std::string base_path_;
  std::vector<Part> parts_;
  std::optional<SfxStub> stub_;
  std::uint64_t written_ = 0;
  std::uint32_t current_volume_ = 0;
  std::uint32_t max_volumes_;
  bool nameless_parts_allowed_ = true;  // false once the folder refused one
  std::size_t held_nameless_parts_ = 0;
};

// Synchronises a descriptor, repeating interrupted calls and ignoring other
// failures.
void sync_ignoring_errors(int fd);

}  // namespace quobra
