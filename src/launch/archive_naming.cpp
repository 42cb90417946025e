/*
 * Turns the paths a user picked into an archive name, and a name into a path where nothing stands
 * yet. The naming works on path text; the disk is asked only whether a single path is a folder and
 * whether a candidate is taken. With several paths, the first one goes through parent_folder and
 * then last_component, and an empty result from either ends in the fallback name.
 */
#include "launch/archive_naming.h"

#include <sys/stat.h>

#include <system_error>

#include "i18n/translate.h"
#include "util/display_text.h"
#include "util/path_parts.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

// Stops at one character, so "/" and "//" both end as "/" and the root stays distinct from an
// empty path.
std::string_view without_trailing_separators(std::string_view text) {
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  return text;
}

}  // namespace

// The parts are views into the text, so the caller must keep it alive while using them. "/a//b/./"
// gives "/", "a" and "b"; ".." is kept, not resolved.
std::vector<std::string_view> path_components(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.starts_with('/')) parts.push_back("/");
  std::size_t start = 0;
  // When start equals the size, the last part is empty and dropped; end + 1 then passes the size
  // and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

fs::path last_component(const fs::path& path) {
  auto parts = path_components(path.native());
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return {};
  return fs::path(std::string(parts.back()));
}

fs::path parent_folder(const fs::path& path) {
  std::string_view text = without_trailing_separators(path.native());
  // "." components do not count as components of their own.
  while (text.size() >= 2 && text.ends_with("/.")) {
    // "a/b/./" first loses its slash, then "/.", which leaves "a/b"; "/." itself becomes empty and
    // so has no parent.
    text.remove_suffix(2);
    text = without_trailing_separators(text);
  }
  if (text.empty() || text == "/" || text == ".") return {};
  // Empty without a '/', "/" for one that leads.
  std::string_view parent = path_parent_folder(text);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  return fs::path(std::string(parent));
}

std::string default_archive_name(std::span<const fs::path> paths) {
  std::string name;
  if (paths.size() == 1) {
    const fs::path& only = paths.front();
    std::string file = display_text(last_component(only).native());
    std::error_code ec;
    if (fs::is_directory(only, ec)) {
      name = file;
    } else {
      std::size_t dot = file.rfind('.');
      name = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
    }
  } else if (paths.size() > 1) {
    name = display_text(last_component(parent_folder(paths.front())).native());
  }
  return name.empty() ? std::string("archive") : name;
}

std::optional<fs::path> unique_archive_path(const fs::path& folder, std::string_view name,
                                           std::string_view extension) {
  // Something is there when its metadata can be read (links followed).
  auto taken = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
  };
  fs::path first = folder / (std::string(name) + std::string(extension));
  if (!taken(first)) return first;
  // The bound is inclusive, so together with the plain name up to 9999 names are tried.
  for (int n = 2; n <= kLastArchiveNumber; ++n) {
    fs::path candidate = folder / (std::string(name) + " (" + std::to_string(n) + ")" + std::string(extension));
    if (!taken(candidate)) return candidate;
  }
  // Every name is taken: choosing one of them would overwrite an archive.
  return std::nullopt;
}

std::string archive_names_taken_message(const fs::path& folder, std::string_view name, std::string_view extension) {
  return tr("Every archive name from \"{}{}\" to \"{} ({}){}\" is taken in '{}'; nothing was written.", name,
            extension, name, kLastArchiveNumber, extension, display_text(folder.string()));
}

}  // namespace quobra
