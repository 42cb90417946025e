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

}  // namespace

IoResult<StagedFile> StagedFile::create(std::string target) {
  // A name taken already (by chance, or planted) is never opened: another one
  // is drawn.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = temporary_beside(target);
    auto created = create_new_file(temporary);
    if (created) {
      mark_as_being_written(created->get());
      StagedFile staged;
      staged.target_ = std::move(target);
      staged.temporary_ = std::move(temporary);
      staged.file_ = std::move(*created);
      return staged;
    }
    if (created.error().os_errno() != EEXIST) return io_fail(created.error());
  }
  return io_fail(IoError::from_errno(EEXIST));
}

StagedFile::~StagedFile() { discard(); }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), file_(std::move(other.file_)) {
  other.temporary_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    file_ = std::move(other.file_);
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
  file_.reset();
}

void StagedFile::discard() {
  file_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

IoResult<void> StagedFile::publish(Placement placement) {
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

bool is_staged_file_name(std::string_view file_name) {
  auto tagged = parse_temporary_name(file_name);
  return tagged && is_staged_stem(tagged->stem);
}

std::vector<std::string> LeftoverCheck::first_visit(const std::string& folder) {
  if (!visited_.insert(folder).second) return {};
  return remove_abandoned_temporaries(folder, is_staged_stem, LockScope::ThisFile).kept;
}

}  // namespace quobra
