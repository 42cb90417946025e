/*
 * Starts other programs without waiting for them, and looks in a folder for a regular file called
 * quobra. Both starters go through the same posix_spawn helper and hand the new pid to a detached
 * thread that collects the child. One starts an exact path with its own working directory and an
 * edited environment, and returns the error text on failure. The other searches PATH for xdg-open,
 * inherits directory and environment, and drops a failure silently.
 */
#include "oxtel/desktop_processes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "gui/program_location.h"

extern char** environ;

namespace quobra {

namespace {

bool is_regular_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Folds A to Z alone, so the answer does not depend on the locale and the other bytes of a UTF-8
// name must match exactly.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Collects the child so it never lingers as a zombie; the window does not wait.
void reap_in_background(pid_t pid) {
  // The pid is captured by value because the thread outlives the caller. A wait interrupted by a
  // signal is repeated; another error ends the thread.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    // The '=' belongs to the match: key PATH replaces "PATH=/bin" but leaves "PATH_INFO=x" alone.
    // Replaced entries are left out here and appended below, so the child does not see an old and
    // a new value for one key.
    for (const auto& [key, value] : extra)
      if (entry.starts_with(key + "=")) replaced = true;
    if (!replaced) entries.emplace_back(entry);
  }
  for (const auto& [key, value] : extra) entries.push_back(key + "=" + value);
  return entries;
}

// The argv and envp pointers borrow the strings of the arguments and environment, which must stay
// unchanged until the call returns. A null working_dir keeps the current directory, and a null
// environment passes on the parent's.
std::expected<pid_t, std::string> spawn(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string* working_dir, const std::vector<std::string>* environment,
                                        bool search_path) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (environment) {
    for (const std::string& entry : *environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (working_dir) posix_spawn_file_actions_addchdir_np(&actions, working_dir->c_str());
  pid_t pid = 0;
  char** env = environment ? envp.data() : environ;
  const int error = search_path ? ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), env)
                                : ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted.
  if (error != 0) return std::unexpected(std::string(std::strerror(error)));
  return pid;
}

}  // namespace

// The exact name wins; otherwise the first entry in directory order that differs just in case,
// such as "Quobra", is taken. The error_code keeps an unreadable or absent folder from throwing:
// the loop ends and the result is empty.
std::optional<std::string> find_archiver_in(const std::string& folder) {
  const std::string exact = folder + "/quobra";
  if (is_regular_file(exact)) return exact;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    if (equals_ascii_nocase(it->path().filename().string(), "quobra") && is_regular_file(path)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> find_archiver_beside_program() {
  auto program = running_program_path();
  if (!program || !program->has_parent_path()) return std::nullopt;
  return find_archiver_in(program->parent_path().string());
}

std::expected<void, std::string> start_detached_program(const ProgramStart& start) {
  const std::vector<std::string> environment = environment_with(start.extra_environment);
  auto pid = spawn(start.program, {start.program}, &start.working_dir, &environment, false);
  if (!pid) return std::unexpected(pid.error());
  reap_in_background(*pid);
  return {};
}

void open_path_with_desktop(std::string_view path) {
  std::string operand(path);
  // A leading dash would be read as an option, so "-a.txt" is passed as "./-a.txt", which names
  // the same file.
  if (operand.starts_with('-')) operand = "./" + operand;
  auto pid = spawn("xdg-open", {"xdg-open", operand}, nullptr, nullptr, true);
  if (pid) reap_in_background(*pid);
}

}  // namespace quobra
