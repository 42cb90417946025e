#include "desktop/path_registration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "launch/archive_naming.h"
#include "launch/program_location.h"
#include "util/display_text.h"
#include "util/user_folders.h"
#include "util/utf8_check.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

// A start-up file longer than this is not scanned; since we then cannot tell
// whether the line is already there, nothing is written.
constexpr std::size_t kMaxStartupFileBytes = 16u << 20;


bool is_candidate(std::string_view folder, const std::optional<std::string>& home) {
  if (folder == "/bin" || folder == "/usr/bin" || folder == "/usr/local/bin" || folder.starts_with("/opt/")) {
    return true;
  }
  if (!home) return false;
  std::string local_bin = *home + "/.local/bin";
  return path_components(folder) == path_components(local_bin);
}

bool path_holds(const std::optional<std::string>& path, std::string_view folder) {
  if (!path || !is_valid_utf8(*path)) return false;
  std::string_view rest = *path;
  for (;;) {
    std::size_t colon = rest.find(':');
    if (rest.substr(0, colon) == folder) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

bool is_regular_file_at(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum class Scan { Holds, Lacks, Unknown };

// Whether the open file already holds the line. The file is searched as bytes:
// a start-up file with a stray non-UTF-8 byte must still be recognised, or the
// line would be appended again at every start.
Scan scan_fd(int fd, std::string_view line) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > kMaxStartupFileBytes) {
    return Scan::Unknown;
  }
  std::string bytes;
  char buffer[8192];
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Scan::Unknown;
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxStartupFileBytes) return Scan::Unknown;
    bytes.append(buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  return bytes.find(line) != std::string::npos ? Scan::Holds : Scan::Lacks;
}

Scan scan_path(const fs::path& target, std::string_view line) {
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Scan::Lacks : Scan::Unknown;
  Scan result = scan_fd(fd, line);
  ::close(fd);
  return result;
}

void append_line(const fs::path& target, std::string_view line) {
  int fd = ::open(target.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // Two programs starting together (the archiver and the extractor, or a
  // file manager starting several) would otherwise both append: the lock
  // makes the check and the append one step.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (scan_fd(fd, line) == Scan::Lacks) {
    std::string text;
    text.append(kPathMarker);
    text.append(line);
    text.push_back('\n');
    std::string_view rest = text;
    while (!rest.empty()) {
      ssize_t put = ::write(fd, rest.data(), rest.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  ::close(fd);  // releases the lock
}

}  // namespace

std::optional<std::string> shell_export_line(std::string_view folder_text) {
  std::string escaped;
  for (char c : folder_text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return std::nullopt;
    if (c == '"' || c == '$' || c == '`' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return "export PATH=\"" + escaped + ":$PATH\"";
}

void register_in_path(const ShellPathEnvironment& env) {
  if (!env.program || !env.program->has_parent_path()) return;
  fs::path folder = env.program->parent_path();
  if (folder.empty()) return;
  std::string folder_text = display_text(folder.native());
  // An empty or relative HOME would name a start-up file in whatever folder
  // the program was started in.
  const std::optional<std::string> home = env.home && env.home->starts_with('/') ? env.home : std::nullopt;
  if (!is_candidate(folder_text, home)) return;
  if (path_holds(env.path, folder_text)) return;
  if (!home) return;

  std::string_view name = ".profile";
  if (env.shell && is_valid_utf8(*env.shell)) {
    if (env.shell->ends_with("zsh")) name = ".zshrc";
    else if (env.shell->ends_with("bash")) name = ".bashrc";
  }
  const fs::path home_path(*home);
  fs::path target = home_path / name;
  if (!is_regular_file_at(target) && is_regular_file_at(home_path / ".profile")) target = home_path / ".profile";

  auto line = shell_export_line(folder_text);
  if (!line) return;
  if (scan_path(target, *line) != Scan::Lacks) return;
  append_line(target, *line);
}

void register_shell_path() {
  auto text_of = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  ShellPathEnvironment env;
  if (auto self = running_program_path()) env.program = *self;
  env.home = home_folder();
  env.path = text_of("PATH");
  env.shell = text_of("SHELL");
  register_in_path(env);
}

}  // namespace quobra
