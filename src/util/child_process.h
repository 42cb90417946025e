#pragma once
// Starting helper programs (audio players, curl, xdg-open, the other Quobra
// program) without a shell and without reading the live environment: the
// caller hands over the argument vector, the environment entries and the PATH
// it looked at once, so a thread that starts a child never races a thread that
// changes the environment. Finished children are collected by their pid
// without blocking; SIGCHLD keeps its default disposition throughout.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_io.h"

namespace quobra {

// What a child's standard output or standard error is connected to. Standard
// input is always /dev/null: no helper reads from the terminal.
enum class ChildStream {
  Discard,  // /dev/null
  Inherit,  // this process's own stream
  Capture,  // a pipe whose reading end comes back in StartedChild
};

struct ChildSpec {
  // A bare name is looked up on search_path; a name with a slash is used as
  // it stands.
  std::string program;
  // The arguments after the program name (argv[1] onward).
  std::vector<std::string> arguments;
  // The child's whole environment, "NAME=value" entries.
  std::vector<std::string> environment;
  // The PATH snapshot that a bare name is looked up on; an empty entry stands
  // for the current folder.
  std::string search_path;
  // Where the child starts; the caller's current folder when empty.
  std::string working_folder;
  ChildStream output = ChildStream::Discard;
  ChildStream errors = ChildStream::Discard;
};

enum class ChildErrorKind {
  NotFound,     // no entry of the search path holds such a program
  StartFailed,  // the system refused to start it (message says why)
};

struct ChildError {
  ChildErrorKind kind;
  std::string message;  // finished text, names the program
};

// A started child. The pipes are the parent's reading ends of captured
// streams (invalid when not captured); the caller still has to reap the pid.
struct StartedChild {
  pid_t pid = -1;
  FileHandle output;
  FileHandle errors;
};

// The first entry of search_path (split at ':'; an empty entry is the current
// folder) that joined with name is an executable regular file, links
// followed; the path as joined ("./name" for the empty entry). Nothing when no
// entry has one.
std::optional<std::string> find_program_on_path(std::string_view name, std::string_view search_path);

// The same walk, accepting any regular file whether or not it may be run.
std::optional<std::string> find_regular_file_on_path(std::string_view name, std::string_view search_path);

// Starts the program; returns as soon as it runs (or failed to run).
std::expected<StartedChild, ChildError> start_child(const ChildSpec& spec);

// Reads a captured stream until its end or until max_bytes have arrived, then
// closes it (a child still writing then gets a broken pipe). Blocking: for
// background threads only.
struct CappedOutput {
  std::string bytes;
  bool truncated = false;  // the cap was reached before the end
};
CappedOutput read_capped(FileHandle stream, std::size_t max_bytes);

enum class ChildState {
  Running,
  Finished,  // reaped now; its status is in exit_status
  Unknown,   // not our child, or already reaped
};

struct ChildPoll {
  ChildState state = ChildState::Unknown;
  int exit_status = -1;  // exit code, or -1 when killed by a signal
};

// Collects the child if it has finished, without waiting (waitpid WNOHANG).
ChildPoll poll_child(pid_t pid);

// Waits for the child to finish and collects it; for tests and for callers
// that must have the result.
ChildPoll wait_for_child(pid_t pid);

// The children a caller starts and never waits for (players, xdg-open):
// each call to reap_finished() collects those that have ended, so none stays
// a zombie for long. Thread-safe; the children must have been started by this
// process and must not be reaped by anyone else.
class ChildReaper {
 public:
  ChildReaper() = default;
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

  void adopt(pid_t pid);
  // Collects every adopted child that has finished; returns how many still run.
  std::size_t reap_finished();

 private:
  std::mutex mutex_;
  std::vector<pid_t> running_;
};

// The current environment as "NAME=value" entries, for callers that pass it on
// whole (a snapshot taken on the thread that owns the environment).
std::vector<std::string> environment_snapshot();

}  // namespace quobra
