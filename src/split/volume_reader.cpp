#include "split/volume_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// Volume n of the set whose first volume is `first`, a path no longer a link.
VolumeProbe probe_volume_beside(const std::string& first, std::uint32_t n) {
  struct stat st {};
  if (::stat(volume_file_name(first, n).c_str(), &st) != 0 || st.st_size <= 0) return {};
  return {true, static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace

VolumeProbe probe_volume(const std::string& path, std::uint32_t n) {
  return probe_volume_beside(followed_link_path(path), n);
}

IoResult<std::unique_ptr<VolumeReader>> VolumeReader::open(std::string path) {
  std::unique_ptr<VolumeReader> reader(new VolumeReader());
  // The volumes were written beside the first one, so they are looked for
  // beside the file a link leads to, not beside the link.
  reader->base_path_ = followed_link_path(path);
  if (auto sfx = probe_sfx_trailer(reader->base_path_)) {
    reader->first_offset_ = sfx->archive_offset;
    reader->first_length_ = sfx->archive_length;
  } else {
    struct stat st {};
    if (::stat(reader->base_path_.c_str(), &st) != 0) return io_fail(IoError::from_errno(errno));
    // A folder, a named pipe or a device holds no archive: it reads as empty,
    // so it is refused as any file too short is, and a pipe is never waited on.
    if (!S_ISREG(st.st_mode)) return reader;
    reader->first_length_ = static_cast<std::uint64_t>(st.st_size);
  }
  if (auto opened = reader->open_volume(1); !opened) return io_fail(opened.error());
  reader->total_size_ = reader->first_length_;
  std::uint32_t found = 1;
  for (std::uint32_t n = 2; n <= kMaxVolumes; ++n) {
    auto probe = probe_volume_beside(reader->base_path_, n);
    if (!probe.exists) break;
    reader->total_size_ += probe.size;
    found = n;
  }
  reader->volume_count_ = found;
  reader->continue_threshold_ = found > 1 ? reader->first_length_ : 0;
  return reader;
}

void VolumeReader::keep_to_first_volume() {
  continue_threshold_ = 0;
  volume_count_ = 1;
  total_size_ = first_length_;
}

IoResult<void> VolumeReader::open_volume(std::uint32_t n) {
  std::string path = volume_file_name(base_path_, n);
  auto file = open_for_probing(path);
  if (!file) {
    if (n == 1) return io_fail(file.error());
    return io_fail(IoError(IoErrorKind::NotFound,
                           fmt::format("The archive continues in '{}', which is missing.", display_text(path))));
  }
  if (n == 1) {
    if (first_offset_ != 0 && ::lseek(file->get(), static_cast<off_t>(first_offset_), SEEK_SET) < 0)
      return io_fail(IoError::from_errno(errno));
    remaining_ = first_length_;
  } else {
    struct stat st {};
    remaining_ = ::fstat(file->get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  current_file_ = std::move(*file);
  current_volume_ = n;
  read_in_volume_ = 0;
  return {};
}

IoResult<std::size_t> VolumeReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  for (;;) {
    if (!current_file_.valid()) return 0;
    if (remaining_ > 0) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
      auto got = FdReader(current_file_.get()).read(out.first(want));
      if (!got) return io_fail(got.error());
      if (*got > 0) {
        remaining_ -= *got;
        read_in_volume_ += *got;
        bytes_read_ += *got;
        if (publish_progress_) BYTES_DONE.fetch_add(*got, std::memory_order_relaxed);
        return *got;
      }
      remaining_ = 0;
    }
    current_file_.reset();
    if (continue_threshold_ > 0 && read_in_volume_ >= continue_threshold_ && current_volume_ + 1 <= kMaxVolumes) {
      if (auto opened = open_volume(current_volume_ + 1); !opened) return io_fail(opened.error());
      continue;
    }
    return 0;
  }
}

}  // namespace quobra
