#include "util/owned_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "util/path_parts.h"

namespace quobra {

namespace {
constexpr std::string_view kTagStart = ".quobra-";
constexpr std::string_view kTagEnd = ".tmp";

struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

enum class Leftover { Gone, Wanted, Unwanted };

// Called for a temporary whose owner's id names no process here; the
// answer is only as old as the look, which is enough because a writer
// marks its file as soon as it has made it, under a name nobody else draws.
Leftover look_at_leftover(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Leftover::Gone : Leftover::Unwanted;
  Leftover state = Leftover::Unwanted;
  struct stat st {};
  struct flock lock = whole_file(F_WRLCK);
  // Another user's file, or one whose lock cannot be asked about: nobody can
  // be shown to be writing it.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
    state = Leftover::Wanted;
  }
  ::close(fd);
  return state;
}

}  // namespace

void mark_as_being_written(int fd) {
  struct flock lock = whole_file(F_WRLCK);
  (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

std::vector<std::string> find_abandoned_temporaries(const std::string& folder,
                                                    const std::function<bool(std::string_view stem)>& wanted) {
  std::vector<std::string> found;
  for (const std::string& name : find_stale_temporaries(folder, wanted)) {
    std::string path = path_joined(folder, name);
    if (look_at_leftover(path) == Leftover::Unwanted) found.push_back(std::move(path));
  }
  return found;
}

// The tag is asked for once per file written, and asking the system for the
// process id costs as much as one of the file's own calls: the id is kept,
// and forgotten in a child made by fork.
std::string own_temporary_tag() {
  static std::atomic<pid_t> known_pid{0};
  static std::once_flag forget_in_children;
  std::call_once(forget_in_children, [] { ::pthread_atfork(nullptr, nullptr, [] { known_pid.store(0); }); });
  pid_t pid = known_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    known_pid.store(pid, std::memory_order_relaxed);
  }
  return fmt::format("{}{}{}", kTagStart, pid, kTagEnd);
}

IoResult<OwnedTemporary> create_owned_temporary(const std::string& stem_path, mode_t mode) {
  const std::string tag = own_temporary_tag();
  const std::string_view id = std::string_view(tag).substr(0, tag.size() - kTagEnd.size());
  // As many tries as a folder could plausibly hold leftovers of one id.
  constexpr int kMostTries = 1000;
  for (int n = 1; n <= kMostTries; ++n) {
    std::string path = n == 1 ? stem_path + tag : fmt::format("{}{}-{}{}", stem_path, id, n, kTagEnd);
    auto file = create_new_file(path, mode);
    if (file) {
      mark_as_being_written(file->get());
      return OwnedTemporary{std::move(*file), std::move(path)};
    }
    if (file.error().os_errno() != EEXIST) return io_fail(file.error());
  }
  return io_fail(IoError::from_errno(EEXIST));
}

namespace {

// A decimal number without leading zeros, of at most ten digits.
std::optional<long long> plain_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 10 || digits.front() == '0') return std::nullopt;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<TaggedTemporary> parse_temporary_name(std::string_view file_name) {
  if (!file_name.ends_with(kTagEnd)) return std::nullopt;
  std::string_view rest = file_name.substr(0, file_name.size() - kTagEnd.size());
  std::size_t start = rest.rfind(kTagStart);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view id = rest.substr(start + kTagStart.size());
  if (const std::size_t dash = id.find('-'); dash != std::string_view::npos) {
    if (!plain_number(id.substr(dash + 1))) return std::nullopt;
    id = id.substr(0, dash);
  }
  const std::optional<long long> pid = plain_number(id);
  if (!pid || *pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return TaggedTemporary{rest.substr(0, start), static_cast<pid_t>(*pid)};
}

bool process_is_alive(pid_t pid) {
  if (pid <= 0) return false;
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::vector<std::string> find_stale_temporaries(const std::string& folder,
                                                const std::function<bool(std::string_view stem)>& wanted) {
  std::vector<std::string> stale;
  int dir_fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return stale;
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    ::close(dir_fd);
    return stale;
  }
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    auto tagged = parse_temporary_name(name);
    if (!tagged || !wanted(tagged->stem) || process_is_alive(tagged->owner)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    stale.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(stale.begin(), stale.end());
  return stale;
}

}  // namespace quobra
