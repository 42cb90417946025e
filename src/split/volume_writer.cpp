#include "split/volume_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "split/volume_lookup.h"
#include "util/display_text.h"
#include "util/exclusive_rename.h"
#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"
#include "util/placed_names.h"

namespace quobra {

void sync_ignoring_errors(int fd) {
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
}

IoResult<void> replace_file(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) ::unlink(to.c_str());
  if (::rename(from.c_str(), to.c_str()) != 0) return io_fail(IoError::from_errno(errno));
  return {};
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
  // long as they cannot be the stale tail of the archive it replaces.
  bool sweep_stale = true;
  if (auto owner = find_other_volume_owner(base_path, split)) {
    if (split || header_names_volume_size(base_path))
      return io_fail(IoError::other(fmt::format(
          "its volume names ({} onwards) belong to the archive '{}'; remove or rename that archive, or choose "
          "another name",
          display_text(volume_file_name(base_path, 2)), display_text(*owner))));
    sweep_stale = false;
  }
  std::unique_ptr<VolumeWriter> writer(new VolumeWriter(std::move(base_path), split, volume_size, std::move(stub)));
  writer->sweep_stale_ = sweep_stale;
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
  std::string path = volume_file_name(base_path_, n) + own_temporary_tag();
  // The name is predictable: whatever stands there (a part left by a crash, or
  // a link planted beside the archive) is removed, never written through.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return io_fail(IoError::from_errno(errno));
  auto file = create_new_file(path);
  if (!file) return io_fail(file.error());
  mark_as_being_written(file->get());
  parts_.push_back({std::move(*file), std::move(path)});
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

// A fresh named file for the self-extractor under construction. Any leftover
// of that name goes first, so a link planted there is never followed.
IoResult<FileHandle> create_program_file(const std::string& path) {
  ::unlink(path.c_str());
  for (;;) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0777);
    if (fd >= 0) return FileHandle(fd);
    if (errno != EINTR) return io_fail(IoError::from_errno(errno));
  }
}

// A finished part or self-extractor, nameless (open at `fd`) or under its
// temporary name, given the name `to`: either replacing what stands there in
// the same step, so that there is no moment at which neither the old archive
// nor the new one has the name, or only while nothing does.
IoResult<void> give_name(int fd, const std::string& temp_path, const std::string& to, bool replacing) {
  if (temp_path.empty()) return replacing ? name_nameless_file_replacing(fd, to) : name_nameless_file(fd, to);
  return replacing ? rename_replacing(temp_path, to) : rename_without_replacing(temp_path, to);
}

}  // namespace

IoResult<void> VolumeWriter::build_self_extractor(Part& first, ExistingOutput existing, struct stat& built) {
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
  // only when complete: a failure leaves an existing file of that name as it
  // was. It is created executable (less the umask): the file is meant to be
  // started.
  FileHandle out;
  std::string building;
  if (nameless_parts_allowed_) {
    auto file = create_nameless_file(std::string(path_parent_folder(base_path_)), 0777);
    if (file) out = std::move(*file);
    else if (!nameless_files_refused(file.error())) return io_fail(file.error());
  }
  if (!out.valid()) {
    building = base_path_ + std::string(kSfxBuildSuffix) + own_temporary_tag();
    auto file = create_program_file(building);
    if (!file) return io_fail(file.error());
    mark_as_being_written(file->get());
    out = std::move(*file);
  }
  RemovedUnlessKept guard(building);
  FdWriter out_writer(out.get());
  if (auto put = out_writer.write_all(*program); !put) return put;
  if (auto copied = copy_file_contents(part1, out.get()); !copied) return copied;
  // The offset is what was really copied, should the program file have
  // shrunk since it was found.
  auto trailer = encode_sfx_trailer(program->size(), archive_length);
  if (auto put = out_writer.write_all(trailer); !put) return put;
  if (::fsync(out.get()) != 0) return io_fail(IoError::from_errno(errno));
  if (::fstat(out.get(), &built) != 0) return io_fail(IoError::from_errno(errno));
  if (auto named = give_name(out.get(), building, base_path_, existing == ExistingOutput::Replace); !named)
    return named;
  guard.keep();
  return {};
}

IoResult<std::uint32_t> VolumeWriter::finish_output(std::unique_ptr<VolumeWriter> writer, ExistingOutput existing) {
  return writer->finish(existing);
}

IoResult<std::uint32_t> VolumeWriter::finish(ExistingOutput existing) {
  // The last part stays open, and marked, until every part has its name.
  if (!parts_.empty() && parts_.back().file.valid()) sync_ignoring_errors(parts_.back().file.get());
  // A new archive is claimed as a whole: its first name and then every
  // volume name, each only while free. A name found taken is another run's
  // (a second add of the stem), unless no archive owns the volume names and
  // it is the tail of an earlier set; the names placed go again, so at most
  // one of two runs succeeds. Replacing, the names are taken as they stand,
  // and those given keep them should a later one fail.
  const bool claiming = existing == ExistingOutput::Refuse;
  // Volume names past the new set are an earlier set's tail only when the
  // archive this one replaces was itself split; otherwise they are files of
  // the stem that nothing here made, and they stay.
  const bool replaces_a_volume_set = !claiming && header_names_volume_size(base_path_);
  // The final names this finish gave so far; a failure takes them back.
  PlacedNames placed;
  auto place = [&](Part& part, const std::string& to, bool first) -> IoResult<void> {
    struct stat file {};
    const bool known = part.temp_path.empty() ? ::fstat(part.file.get(), &file) == 0
                                              : ::lstat(part.temp_path.c_str(), &file) == 0;
    IoResult<void> named = give_name(part.file.get(), part.temp_path, to, !claiming);
    if (!named && !first && claiming && named.error().os_errno() == EEXIST &&
        !find_other_volume_owner(base_path_, true))
      named = give_name(part.file.get(), part.temp_path, to, true);
    if (!named) return named;
    if (known && claiming) placed.add(to, file);
    part.temp_path.clear();
    part.file.reset();
    return {};
  };
  if (stub_) {
    struct stat file {};
    if (auto built = build_self_extractor(parts_[0], existing, file); !built) return io_fail(built.error());
    if (claiming) placed.add(base_path_, file);
    if (!parts_[0].temp_path.empty()) ::unlink(parts_[0].temp_path.c_str());
    parts_[0] = Part{};
  } else if (auto moved = place(parts_[0], base_path_, true); !moved) {
    return io_fail(moved.error());
  }
  for (std::size_t k = 1; k < parts_.size(); ++k) {
    if (auto moved = place(parts_[k], volume_file_name(base_path_, static_cast<std::uint32_t>(k + 1)), false); !moved)
      return io_fail(moved.error());
  }
  // And only while no other archive of the stem owns them, looked at now:
  // one may have been written since this one started.
  const bool sweep = replaces_a_volume_set && sweep_stale_ && !find_other_volume_owner(base_path_, split_);
  for (std::uint32_t n = current_volume_ + 1; sweep && n <= kMaxVolumes; ++n) {
    std::string stale = volume_file_name(base_path_, n);
    struct stat st {};
    if (::lstat(stale.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
    ::unlink(stale.c_str());
  }
  placed.keep();
  parts_.clear();
  return current_volume_;
}

}  // namespace quobra
