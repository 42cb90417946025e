/*
 * Starts programs through posix_spawn, reads their captured output up to a cap and collects them
 * by pid. start_child settles the path, queues each redirection as a spawn action and then spawns;
 * its own copies of the pipes' writing ends close when it returns, so the reader can see the
 * stream end. Captured output should be read before waiting for the child, since a child blocked
 * on a full pipe does not exit.
 */
#include "util/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace quobra {

namespace {

template <class Accept>
std::optional<std::string> walk_path(std::string_view name, std::string_view search_path, Accept accept) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  // Text after the last colon counts as an entry too: "a:" gives "a" and then the current folder,
  // and an empty search path gives the current folder once.
  while (true) {
    std::size_t end = search_path.find(':', start);
    std::string_view entry = search_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string candidate = entry.empty() ? std::string(".") : std::string(entry);
    candidate += '/';
    candidate += name;
    struct stat st {};
    // The file type is tested before accept because a folder with its search permission set would
    // also pass the X_OK check.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && accept(candidate)) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
  }
  ~SpawnSetup() {
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return attr_ok_ && actions_ok_; }
  posix_spawnattr_t* attr() { return &attr_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

 private:
  posix_spawnattr_t attr_{};
  posix_spawn_file_actions_t actions_{};
  // One flag for each object, so that when only one initialisation succeeds the destructor
  // releases just that one.
  bool attr_ok_ = false;
  bool actions_ok_ = false;
};

ChildError start_failed(const std::string& program, int err) {
  return {ChildErrorKind::StartFailed, fmt::format("Cannot start '{}': {}", program, std::strerror(err))};
}

// Connects one of the child's output streams; a captured one gets a pipe whose
// writing end only the child keeps.
int connect_stream(SpawnSetup& setup, int target, ChildStream how, FileHandle& parent_end, FileHandle& child_end) {
  switch (how) {
    case ChildStream::Inherit:
      return 0;
    case ChildStream::Discard:
      return ::posix_spawn_file_actions_addopen(setup.actions(), target, "/dev/null", O_WRONLY, 0);
    case ChildStream::Capture: {
      int fds[2];
      // Close-on-exec from the moment of creation keeps a child started by another thread from
      // inheriting the writing end and holding the stream open.
      if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
      parent_end = FileHandle(fds[0]);
      // The queued dup2 names this descriptor by number, so the caller's handle must stay open
      // until posix_spawn has run.
      child_end = FileHandle(fds[1]);
      // dup2 onto the target clears close-on-exec for the child's copy only.
      return ::posix_spawn_file_actions_adddup2(setup.actions(), fds[1], target);
    }
  }
  return EINVAL;
}

}  // namespace

std::optional<std::string> find_program_on_path(std::string_view name, std::string_view search_path) {
  return walk_path(name, search_path, [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; });
}

std::optional<std::string> find_regular_file_on_path(std::string_view name, std::string_view search_path) {
  return walk_path(name, search_path, [](const std::string&) { return true; });
}

std::expected<StartedChild, ChildError> start_child(const ChildSpec& spec) {
  std::string resolved;
  if (spec.program.find('/') != std::string::npos) {
    resolved = spec.program;
  } else {
    std::optional<std::string> found = find_program_on_path(spec.program, spec.search_path);
    if (!found) {
      return std::unexpected(ChildError{ChildErrorKind::NotFound,
                                        fmt::format("Cannot start '{}': not found on PATH", spec.program)});
    }
    resolved = std::move(*found);
  }
  // A path found through a relative entry is made absolute here, so that a
  // working folder for the child does not change which program runs.
  if (!resolved.empty() && resolved[0] != '/') {
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return std::unexpected(start_failed(spec.program, errno));
    cwd.resize(std::strlen(cwd.c_str()));
    // For example, "./tool" found from /home becomes "/home/./tool".
    resolved = cwd + "/" + resolved;
  }

  SpawnSetup setup;
  if (!setup.ok()) return std::unexpected(start_failed(spec.program, ENOMEM));

  // The child starts with no blocked signals and default handlers, whatever
  // the starting thread had set up for itself.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The posix_spawn calls return their error number instead of setting errno; err keeps the first
  // failure and the later steps are skipped.
  int err = ::posix_spawnattr_setsigmask(setup.attr(), &none);
  if (err == 0) err = ::posix_spawnattr_setsigdefault(setup.attr(), &all);
  if (err == 0) err = ::posix_spawnattr_setflags(setup.attr(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (err == 0) err = ::posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);

  StartedChild child;
  FileHandle output_child_end, errors_child_end;
  // Queued actions run in the child in this order: the pipes must be copied onto 1 and 2 before
  // everything from 3 upward is closed, which would take the pipe ends too.
  if (err == 0) err = connect_stream(setup, 1, spec.output, child.output, output_child_end);
  if (err == 0) err = connect_stream(setup, 2, spec.errors, child.errors, errors_child_end);
  // Descriptors the parent opened without close-on-exec stay out of the child.
  if (err == 0) err = ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3);
  if (err == 0 && !spec.working_folder.empty())
    err = ::posix_spawn_file_actions_addchdir_np(setup.actions(), spec.working_folder.c_str());
  if (err != 0) return std::unexpected(start_failed(spec.program, err));

  std::vector<char*> argv;
  argv.reserve(spec.arguments.size() + 2);
  // argv[0] is the name as the caller gave it, not the resolved path. The pointers borrow the
  // strings in spec, which outlives the spawn call.
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const std::string& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(spec.environment.size() + 1);
  for (const std::string& entry : spec.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  err = ::posix_spawn(&pid, resolved.c_str(), setup.actions(), setup.attr(), argv.data(), envp.data());
  if (err != 0) return std::unexpected(start_failed(spec.program, err));
  child.pid = pid;
  return child;
}

CappedOutput read_capped(FileHandle stream, std::size_t max_bytes) {
  CappedOutput out;
  char buffer[16384];
  while (out.bytes.size() < max_bytes) {
    // Never asks for more than the cap leaves: with a cap of 20000, a full first read of 16384
    // bytes leaves at most 3616 for the next.
    std::size_t want = std::min(sizeof buffer, max_bytes - out.bytes.size());
    ssize_t got = ::read(stream.get(), buffer, want);
    if (got < 0 && errno == EINTR) continue;
    // An error other than an interruption ends the reading like the end of the stream: the bytes
    // so far are kept and truncated stays false.
    if (got <= 0) return out;
    out.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // At the cap: one more byte tells a stream that ended exactly there from a
  // longer one.
  char probe;
  // This read can block until the child writes again or closes its end. With a cap of 0 the loop
  // above is skipped and the probe alone decides.
  ssize_t got;
  do {
    got = ::read(stream.get(), &probe, 1);
  } while (got < 0 && errno == EINTR);
  out.truncated = got > 0;
  return out;
}

namespace {

ChildPoll collect(pid_t pid, int options) {
  ChildPoll poll;
  // waitpid takes 0 and negative values as process groups or any child, which could collect a
  // child that belongs to another caller.
  if (pid <= 0) return poll;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, options);
  } while (got < 0 && errno == EINTR);
  // Zero comes back only with WNOHANG. A failure, such as a pid that is no child of ours, matches
  // neither branch and stays Unknown.
  if (got == 0) {
    poll.state = ChildState::Running;
  } else if (got == pid) {
    poll.state = ChildState::Finished;
    poll.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return poll;
}

}  // namespace

ChildPoll poll_child(pid_t pid) { return collect(pid, WNOHANG); }

ChildPoll wait_for_child(pid_t pid) { return collect(pid, 0); }

void ChildReaper::adopt(pid_t pid) {
  if (pid <= 0) return;
  std::lock_guard lock(mutex_);
  running_.push_back(pid);
}

std::size_t ChildReaper::reap_finished() {
  std::lock_guard lock(mutex_);
  // Unknown pids are dropped along with finished ones, so a pid that can no longer be collected
  // does not stay in the list. Polling does not block, so the lock is held only briefly.
  std::erase_if(running_, [](pid_t pid) { return poll_child(pid).state != ChildState::Running; });
  return running_.size();
}

std::vector<std::string> environment_snapshot() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

}  // namespace quobra
