/*
 * A single settings string holds the list, and reading it splits at "|" and checks each piece
 * against the file system. Remembering a path reads the old string, builds a new one with that
 * path in front, and writes it back. Entries whose file has gone therefore drop out at the next
 * write.
 */
#include "oxtel/state/recent_archives.h"

#include <filesystem>
#include <system_error>

#include "settings/settings_file.h"
#include "util/display_text.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecentKey = "oxtel_recent";
constexpr std::size_t kRecentCount = 3;

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

bool same_path(std::string_view a, std::string_view b) {
  // A path with a trailing slash has an extra empty last component and would compare unequal; a
  // lone "/" is kept.
  auto trimmed = [](std::string_view s) {
    while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
    return fs::path(std::string(s));
  };
  return trimmed(a) == trimmed(b);
}

}  // namespace

std::string absolute_archive_path(std::string_view path) {
  // An entry relative to the folder oxtel was started in could not be
  // reopened from another one. "." components go; ".." stays, since a
  // linked folder before it makes dropping it name another file.
  const fs::path given{std::string(path)};
  // An empty path is returned as it is, otherwise it would turn into the current folder.
  if (given.is_absolute() || path.empty()) return std::string(path);
  std::error_code ec;
  fs::path whole = fs::current_path(ec);
  if (ec) return std::string(path);
  for (const fs::path& part : given)
    if (part != ".") whole /= part;
  return whole.string();
}

std::vector<std::string> recent_archives_in(std::string_view stored) {
  std::vector<std::string> kept;
  // The limit counts kept entries, not pieces, so blank or vanished ones do not use up a place.
  while (kept.size() < kRecentCount) {
    const auto bar = stored.find('|');
    const std::string_view piece = stored.substr(0, bar);
    std::error_code ec;
    // With the error code overload, a file that cannot be examined is skipped instead of throwing.
    if (!blank(piece) && fs::is_regular_file(fs::path(std::string(piece)), ec)) kept.emplace_back(piece);
    if (bar == std::string_view::npos) break;
    stored.remove_prefix(bar + 1);
  }
  return kept;
}

std::vector<std::string> load_recent_archives() { return recent_archives_in(settings_get(kRecentKey).value_or("")); }

std::string recent_archives_after(std::string_view stored, std::string_view given) {
  const std::string path = absolute_archive_path(given);
  std::string joined = display_text(path);
  std::size_t count = 1;
  for (const std::string& entry : recent_archives_in(stored)) {
    // The new path is already counted: with /b, /c and /d stored, adding /a gives /a|/b|/c.
    if (count == kRecentCount) break;
    if (same_path(entry, path)) continue;
    joined += '|';
    joined += display_text(entry);
    ++count;
  }
  return joined;
}

void remember_recent_archive(std::string_view path) {
  (void)settings_set(kRecentKey, recent_archives_after(settings_get(kRecentKey).value_or(""), path));
}

}  // namespace quobra
