#pragma once
// The last three archives the window listed, newest first, for the start
// screen. They live only in the shared settings file under "oxtel_recent",
// joined by "|"; every reader parses the setting again.

#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// The stored paths that name existing regular files (links followed), blank
// pieces skipped, at most three.
std::vector<std::string> load_recent_archives();
std::vector<std::string> recent_archives_in(std::string_view stored);

// The path made absolute against the current folder, "." components
// dropped; as given when the current folder cannot be read.
std::string absolute_archive_path(std::string_view path);

// Puts the path, made absolute, first, keeps the other existing entries in order without it
// (compared component by component, so "a//b" and "a/b/" are "a/b"), cuts to
// three and stores the list. Write failures are ignored.
void remember_recent_archive(std::string_view path);
std::string recent_archives_after(std::string_view stored, std::string_view path);

}  // namespace quobra
