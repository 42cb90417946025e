#pragma once
// Puts the program's folder on the user's shell search path once: when quobra
// sits in a folder that is normally searched (/bin, /usr/bin, /usr/local/bin,
// anything under /opt/, or ~/.local/bin) but that folder is missing from PATH,
// an "export PATH=..." line is appended to the shell's start-up file. Runs
// silently at every start; it never prints and never fails the start-up.

#include <filesystem>
#include <optional>
#include <string>

namespace quobra {

// Reads HOME, PATH, SHELL and the running program's path, then registers.
void register_shell_path();

// The environment the registration looks at; each variable as its raw bytes,
// nothing when unset. A home that is not an absolute path counts as none:
// no start-up file is written then.
struct ShellPathEnvironment {
  std::optional<std::filesystem::path> program;  // the running program file
  std::optional<std::string> home;
  std::optional<std::string> path;
  std::optional<std::string> shell;
};
void register_in_path(const ShellPathEnvironment& env);

// The line that puts folder_text in front of PATH: export PATH="<folder>:$PATH",
// with '"', '$', '`' and '\' escaped by a backslash so that the folder's name
// is never run as shell code. Nothing when the folder holds a control
// character, which no start-up line can carry safely.
std::optional<std::string> shell_export_line(std::string_view folder_text);

// The comment written before the line.
inline constexpr std::string_view kPathMarker = "\n# added by Quobra so that `quobra` opens in any shell\n";

}  // namespace quobra
