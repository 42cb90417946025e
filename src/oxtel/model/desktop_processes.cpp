#include "oxtel/model/desktop_processes.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <sys/stat.h>

#include "launch/program_location.h"
#include "util/child_process.h"

namespace quobra {

namespace {

// The programs this process started and never waits for. No thread waits
// on them: the window collects the finished ones every frame, and those still
// running when it closes are left to the system.
ChildReaper& started_programs() {
  static ChildReaper reaper;
  return reaper;
}

void reap_in_background(pid_t pid) {
  started_programs().reap_finished();
  started_programs().adopt(pid);
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> entries;
  for (std::string& entry : environment_snapshot()) {
    bool replaced = false;
    for (const auto& [key, value] : extra)
      if (entry.starts_with(key + "=")) replaced = true;
    if (!replaced) entries.push_back(std::move(entry));
  }
  for (const auto& [key, value] : extra) entries.push_back(key + "=" + value);
  return entries;
}

std::string path_snapshot() {
  const char* path = std::getenv("PATH");
  return path ? std::string(path) : std::string("/usr/bin:/bin");
}

}  // namespace

std::optional<std::string> find_archiver_in(const std::string& folder) {
  // One rule for both programs: the exact name first, then any letter case.
  if (auto found = find_program_in(folder, kArchiverProgramName)) return found->string();
  return std::nullopt;
}

std::optional<std::string> find_archiver_beside_program() {
  auto program = running_program_path();
  if (!program || !program->has_parent_path()) return std::nullopt;
  return find_archiver_in(program->parent_path().string());
}

std::expected<void, std::string> start_detached_program(const ProgramStart& start) {
  ChildSpec spec;
  spec.program = start.program;
  spec.environment = environment_with(start.extra_environment);
  spec.search_path = path_snapshot();
  spec.working_folder = start.working_dir;
  spec.output = ChildStream::Inherit;
  spec.errors = ChildStream::Inherit;
  auto child = start_child(spec);
  if (!child) {
    // The caller names the program itself; hand back only the system's reason.
    const std::string prefix = "Cannot start '" + start.program + "': ";
    std::string reason = child.error().message;
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return std::unexpected(std::move(reason));
  }
  reap_in_background(child->pid);
  return {};
}

void reap_started_programs() { started_programs().reap_finished(); }

void open_path_with_desktop(std::string_view path) {
  ChildSpec spec;
  spec.program = "xdg-open";
  spec.arguments = {std::string(path)};
  if (spec.arguments[0].starts_with('-')) spec.arguments[0] = "./" + spec.arguments[0];
  spec.environment = environment_snapshot();
  spec.search_path = path_snapshot();
  if (auto child = start_child(spec)) reap_in_background(child->pid);
}

}  // namespace quobra
