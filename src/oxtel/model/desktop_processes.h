#pragma once
// The process side of the browser's host: finding the archiver beside this
// program, starting it, and handing paths to xdg-open, through the shared
// child starter: no shell, standard input from /dev/null, never waited for
// (reap_started_programs collects the finished ones).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "oxtel/model/browser_host.h"

namespace quobra {

// A regular file (links followed) named "quobra" in `folder`, else the first
// listed regular file whose name is "quobra" in any ASCII letter case.
std::optional<std::string> find_archiver_in(const std::string& folder);

// find_archiver_in the running program's folder.
std::optional<std::string> find_archiver_beside_program();

std::expected<void, std::string> start_detached_program(const ProgramStart& start);

// Collects the started programs that have ended, without waiting, so none
// stays a zombie; the window calls it every frame.
void reap_started_programs();

// Starts "xdg-open" from PATH with the path as its one operand, its bytes
// unchanged (a name that is not UTF-8 still names the file). A path starting
// with "-" is passed as "./-..." so it never reads as an option.
void open_path_with_desktop(std::string_view path);

}  // namespace quobra
