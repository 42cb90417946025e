#include "split/volume_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "split/set_placement.h"
#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "split/volume_lookup.h"
#include "util/display_text.h"
#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"

namespace quobra {

void sync_ignoring_errors(int fd) {
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
}

VolumeWriter::VolumeWriter(std::string base_path, bool split, std::uint64_t volume_size,
                           std::optional<SfxStub> stub)
    : split_(split),
      volume_size_(std::max(volume_size, kMinVolumeSize)),
      base_path_(std::move(base_path)),
      stub_(std::move(stub)),
      max_volumes_(kMaxVolumes) {}

IoResult<std::unique_ptr<VolumeWriter>> VolumeWriter::create(std::string base_path, bool split,
                                                             std::uint64_t volume_size,
                                                             std::optional<SfxStub> stub) {
  // x.qob and x.run share x.q01 onwards. A split output would overwrite the
  // other archive's volumes: refused. A one-file output leaves them be, as
  // long as they cannot be the stale tail of the archive it replaces. The
  // placement looks again when the archive is whole.
  if (auto owner = find_other_volume_owner(base_path, split)) {
    if (split || header_names_volume_size(base_path)) return io_fail(volume_names_owned_by(base_path, *owner));
  }
  std::unique_ptr<VolumeWriter> writer(new VolumeWriter(std::move(base_path), split, volume_size, std::move(stub)));
  if (auto opened = writer->open_part(1); !opened) return io_fail(opened.error());
  return writer;
}

VolumeWriter::~VolumeWriter() {
  for (const Part& part : parts_)
    if (!part.temp_path.empty()) ::unlink(part.temp_path.c_str());
}

IoResult<void> VolumeWriter::open_part(std::uint32_t n) {
  // Readers follow no further, so a longer set could never be read back.
  if (n > max_volumes_)
    return io_fail(IoError::other(fmt::format(
        "the archive would need more than {} volumes; choose a larger volume size", max_volumes_)));
  // Nameless while the folder's file system allows it and the parts held
  // open for their naming stay few; a named part is closed when finished.
  if (nameless_parts_allowed_ && held_nameless_parts_ < kMostNamelessParts) {
    auto file = create_nameless_file(std::string(path_parent_folder(base_path_)));
    if (file) {
      parts_.push_back({std::move(*file), {}});
      ++held_nameless_parts_;
      current_volume_ = n;
      written_ = 0;
      return {};
    }
    if (!nameless_files_refused(file.error())) return io_fail(file.error());
    nameless_parts_allowed_ = false;
  }
  auto made = create_owned_temporary(volume_file_name(base_path_, n));
  if (!made) return io_fail(made.error());
  parts_.push_back({std::move(made->file), std::move(made->path)});
  current_volume_ = n;
  written_ = 0;
  return {};
}

IoResult<void> VolumeWriter::next_part() {
  // A finished named part stays open until the next one is marked, so that
  // one of this run's parts always shows that the run goes on.
  const std::size_t done = parts_.size() - 1;
  sync_ignoring_errors(parts_[done].file.get());
  auto opened = open_part(current_volume_ + 1);
  if (!parts_[done].temp_path.empty()) parts_[done].file.reset();
  return opened;
}

IoResult<void> VolumeWriter::write_all(std::span<const std::uint8_t> data) {
  if (parts_.empty() || !parts_.back().file.valid()) return io_fail(IoError::other("the archive file was closed too early"));
  if (!split_) return FdWriter(parts_.back().file.get()).write_all(data);
  while (!data.empty()) {
    if (written_ >= volume_size_) {
      if (auto switched = next_part(); !switched) return switched;
    }
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), volume_size_ - written_));
    if (auto put = FdWriter(parts_.back().file.get()).write_all(data.first(n)); !put) return put;
    written_ += n;
    data = data.subspan(n);
  }
  // A set whose length is a multiple of the volume size ends with an empty
  // volume; readers rely on finding it. After the last volume a reader can
  // follow, it stops anyway, and only more data needs (and refuses) a new part.
  if (written_ >= volume_size_ && current_volume_ < max_volumes_) return next_part();
  return {};
}

namespace {

IoResult<void> copy_file_contents(int from, int to) {
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) return {};
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      return io_fail(IoError::from_errno(errno));
    break;  // fall back to copying through memory
  }
  FdReader reader(from);
  FdWriter writer(to);
  std::vector<std::uint8_t> buffer(kVolumeBufferSize);
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) return io_fail(got.error());
    if (*got == 0) return {};
    if (auto put = writer.write_all(std::span(buffer).first(*got)); !put) return put;
  }
}

// Removes a file when dropped unless it was kept (none for an empty path).
class RemovedUnlessKept {
 public:
  explicit RemovedUnlessKept(std::string path) : path_(std::move(path)) {}
  ~RemovedUnlessKept() {
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
  }
  RemovedUnlessKept(const RemovedUnlessKept&) = delete;
  RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

IoResult<std::vector<std::uint8_t>> read_program_part(const SfxStub& stub) {
  auto stub_file = open_for_reading(stub.path);
  if (!stub_file) return io_fail(stub_file.error());
  std::vector<std::uint8_t> program(static_cast<std::size_t>(stub.length));
  FdReader reader(stub_file->get());
  std::size_t have = 0;
  while (have < program.size()) {
    auto got = reader.read(std::span(program).subspan(have));
    if (!got) return io_fail(got.error());
    if (*got == 0) break;
    have += *got;
  }
  program.resize(have);
  return program;
}

}  // namespace

IoResult<VolumeWriter::Part> VolumeWriter::build_self_extractor(Part& first) {
  // A named part is closed (and write-only): it is read back through its name.
  FileHandle reopened;
  if (!first.temp_path.empty()) {
    auto part1 = open_for_reading(first.temp_path);
    if (!part1) return io_fail(part1.error());
    reopened = std::move(*part1);
  } else if (::lseek(first.file.get(), 0, SEEK_SET) != 0) {
    return io_fail(IoError::from_errno(errno));
  }
  const int part1 = reopened.valid() ? reopened.get() : first.file.get();
  struct stat st {};
  std::uint64_t archive_length = ::fstat(part1, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // The program part is held in memory before anything is written, so the
  // stub may be the output file itself (rewriting a self-extractor).
  auto program = read_program_part(*stub_);
  if (!program) return io_fail(program.error());
  // Built nameless beside the output, or under a temporary name, and named
  // with the rest of the set: a failure leaves an existing file of that name
  // as it was. It is created executable (less the umask): the file is meant
  // to be started.
  Part built;
  if (nameless_parts_allowed_) {
    auto file = create_nameless_file(std::string(path_parent_folder(base_path_)), 0777);
    if (file) built.file = std::move(*file);
    else if (!nameless_files_refused(file.error())) return io_fail(file.error());
  }
  if (!built.file.valid()) {
    auto made = create_owned_temporary(base_path_ + std::string(kSfxBuildSuffix), 0777);
    if (!made) return io_fail(made.error());
    built.file = std::move(made->file);
    built.temp_path = std::move(made->path);
  }
  RemovedUnlessKept guard(built.temp_path);
  FdWriter out_writer(built.file.get());
  if (auto put = out_writer.write_all(*program); !put) return io_fail(put.error());
  if (auto copied = copy_file_contents(part1, built.file.get()); !copied) return io_fail(copied.error());
  // The offset is what was really copied, should the program file have
  // shrunk since it was found.
  auto trailer = encode_sfx_trailer(program->size(), archive_length);
  if (auto put = out_writer.write_all(trailer); !put) return io_fail(put.error());
  if (::fsync(built.file.get()) != 0) return io_fail(IoError::from_errno(errno));
  guard.keep();
  return built;
}

IoResult<std::uint32_t> VolumeWriter::finish_output(std::unique_ptr<VolumeWriter> writer, SetNaming naming,
                                                    std::string* taken) {
  return writer->finish(naming, taken);
}

IoResult<std::uint32_t> VolumeWriter::finish(SetNaming naming, std::string* taken) {
  // The last part stays open, and marked, until every part has its name.
  if (!parts_.empty() && parts_.back().file.valid()) sync_ignoring_errors(parts_.back().file.get());
  if (stub_) {
    auto built = build_self_extractor(parts_[0]);
    if (!built) return io_fail(built.error());
    if (!parts_[0].temp_path.empty()) ::unlink(parts_[0].temp_path.c_str());
    parts_[0] = std::move(*built);
  }
  std::vector<NewSetFile> files;
  for (const Part& part : parts_) files.push_back({part.temp_path.empty() ? part.file.get() : -1, part.temp_path});
  if (auto placed = place_volume_set(base_path_, files, naming, taken); !placed) return io_fail(placed.error());
  // Every part has its final name: nothing is left for the drop to remove.
  for (Part& part : parts_) part.temp_path.clear();
  parts_.clear();
  return current_volume_;
}

}  // namespace quobra
