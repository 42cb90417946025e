#include "job/staged_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "util/owned_temporaries.h"
#include "util/path_parts.h"
#include "util/nameless_file.h"

namespace quobra {

namespace {

constexpr std::size_t kRandomDigits = 8;
// Room left for the name in a temporary within the usual 255-byte limit: the
// two dots, the random digits and the tag with a pid of up to ten digits.
constexpr std::size_t kMaxNameBytes = 255 - 2 - kRandomDigits - (std::string_view(".quobra-.tmp").size() + 10);

// ".{name}.{random}", the stem of an extraction temporary.
bool is_staged_stem(std::string_view stem) {
  if (stem.size() < 3 + kRandomDigits || stem.front() != '.' || stem[stem.size() - kRandomDigits - 1] != '.')
    return false;
  for (char c : stem.substr(stem.size() - kRandomDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A name part no longer than kMaxNameBytes, cut before a UTF-8 continuation.
std::string_view shortened(std::string_view name) {
  if (name.size() <= kMaxNameBytes) return name;
  std::size_t end = kMaxNameBytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// Distinct within the process, unpredictable from outside it.
std::uint32_t next_random() {
  static const std::uint64_t seed = [] {
    std::uint64_t s = 0;
    if (::getrandom(&s, sizeof s, GRND_NONBLOCK) != sizeof s) s = static_cast<std::uint64_t>(::getpid()) << 32;
    return s;
  }();
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>(z ^ (z >> 31));
}

std::string temporary_beside(const std::string& target) {
  std::string_view folder = path_folder_prefix(target);
  std::string_view name = path_last_component(target);
  return fmt::format("{}.{}.{:08x}{}", folder, shortened(name), next_random(), own_temporary_tag());
}

// A name beside `target` that nothing holds yet, for a temporary of ours;
// a name taken (by chance, or planted) is never used, another is drawn.
template <typename Take>
IoResult<std::string> fresh_temporary_beside(const std::string& target, Take take) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = temporary_beside(target);
    auto taken = take(temporary);
    if (taken) return temporary;
    if (taken.error().os_errno() != EEXIST) return io_fail(taken.error());
  }
  return io_fail(IoError::from_errno(EEXIST));
}

}  // namespace

IoResult<StagedFile> StagedFile::create(std::string target) {
  StagedFile staged;
  auto unnamed = create_nameless_file(std::string(path_parent_folder(target)));
  if (unnamed) {
    staged.target_ = std::move(target);
    staged.file_ = std::move(*unnamed);
    staged.unnamed_ = true;
    return staged;
  }
  if (!nameless_files_refused(unnamed.error())) return io_fail(unnamed.error());
  auto temporary = fresh_temporary_beside(target, [&](const std::string& name) -> IoResult<void> {
    auto created = create_new_file(name);
    if (!created) return io_fail(created.error());
    mark_as_being_written(created->get());
    staged.file_ = std::move(*created);
    return {};
  });
  if (!temporary) return io_fail(temporary.error());
  staged.target_ = std::move(target);
  staged.temporary_ = std::move(*temporary);
  return staged;
}

StagedFile::~StagedFile() { discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      unnamed_(other.unnamed_) {
  other.temporary_.clear();
  other.unnamed_ = false;
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    file_ = std::move(other.file_);
    unnamed_ = other.unnamed_;
    other.unnamed_ = false;
  }
  return *this;
}

void StagedFile::seal(std::int64_t mtime, std::uint32_t mode) {
  if (mtime >= 0) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
    (void)::futimens(file_.get(), times);
  }
  while (::fchmod(file_.get(), static_cast<mode_t>((mode & 0777) | 0400)) != 0 && errno == EINTR) {
  }
  if (!unnamed_) file_.reset();
}

void StagedFile::discard() {
  file_.reset();
  unnamed_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

IoResult<void> StagedFile::publish_unnamed(Placement placement) {
  if (placement == Placement::KeepExisting) return name_nameless_file(file_.get(), target_);
  // The old file must go in the same step that brings the new one: the new
  // one takes a temporary name of ours beside it for that rename only.
  auto linked = fresh_temporary_beside(target_, [&](const std::string& name) {
    return name_nameless_file(file_.get(), name);
  });
  if (!linked) return io_fail(linked.error());
  if (auto placed = rename_replacing(*linked, target_); !placed) {
    ::unlink(linked->c_str());
    return placed;
  }
  return {};
}

IoResult<void> StagedFile::publish(Placement placement) {
  if (unnamed_) {
    if (auto placed = publish_unnamed(placement); !placed) return placed;
    file_.reset();
    unnamed_ = false;
    return {};
  }
  file_.reset();
  if (temporary_.empty()) return io_fail(IoError::other("the extracted file is gone"));
  if (placement == Placement::KeepExisting) {
    if (auto placed = rename_without_replacing(temporary_, target_); !placed) return placed;
  } else if (auto placed = rename_replacing(temporary_, target_); !placed) {
    return placed;
  }
  temporary_.clear();
  return {};
}

IoResult<void> StagedFile::publish_as(std::string target, Placement placement) {
  target_ = std::move(target);
  return publish(placement);
}

bool is_staged_file_name(std::string_view file_name) {
  auto tagged = parse_temporary_name(file_name);
  return tagged && is_staged_stem(tagged->stem);
}

std::vector<std::string> LeftoverCheck::first_visit(const std::string& folder) {
  if (!visited_.insert(folder).second || folder_takes_nameless_files(folder)) return {};
  return find_abandoned_temporaries(folder, is_staged_stem);
}

}  // namespace quobra
