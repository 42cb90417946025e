/*
 * Turns numbers and paths into short texts, derives remembered file paths from the settings path,
 * stores the split choices and starts the desktop's opener. Opened processes are handed to one
 * shared reaper, which is emptied of finished ones at each new opening or on request, so the
 * window never blocks on them.
 */
#include "window_kit/window_utilities.h"

#include <cstdlib>

#include <fmt/format.h>

#include "settings/settings_file.h"
#include "util/child_process.h"
#include "util/display_text.h"

namespace quobra {
namespace {

std::optional<std::filesystem::path> beside_settings(const char* name) {
  auto settings = settings_path();
  // A bare file name has an empty parent path; it counts as having no folder, so nothing is placed
  // in the working directory.
  if (!settings || !settings->has_parent_path() || settings->parent_path().empty()) return std::nullopt;
  return settings->parent_path() / name;
}

// Created at first use and shared by opening and reaping, so a child adopted in one call can be
// collected in a later one.
ChildReaper& openers() {
  static ChildReaper reaper;
  return reaper;
}

}  // namespace

std::string format_size_short(std::uint64_t n) {
  const double x = static_cast<double>(n);
  if (n > 999'999'999) return fmt::format("{:.2f} GB", x / 1e9);
  if (n > 999'999) return fmt::format("{:.1f} MB", x / 1e6);
  if (n > 999) return fmt::format("{:.0f} KB", x / 1e3);
  return fmt::format("{:.0f} B", x);
}

std::string format_duration(double s) {
  if (s < 90) return fmt::format("{:.0f} s", s);
  // The unit is chosen before rounding: 5399 seconds reads "90.0 min", not "1.5 h".
  if (s < 5400) return fmt::format("{:.1f} min", s / 60);
  return fmt::format("{:.1f} h", s / 3600);
}

std::string display_to_string(const std::filesystem::path& path) { return display_text(path.native()); }

std::optional<std::filesystem::path> remembered_legal_path() { return beside_settings("legal.txt"); }
std::optional<std::filesystem::path> remembered_cover_path() { return beside_settings("cover.jpg"); }
std::optional<std::filesystem::path> remembered_eula_path() { return beside_settings("package-eula.txt"); }

void save_split_settings(bool split_on, std::uint64_t volume_size, bool sfx) {
  // Switching splitting off overwrites the stored size with "0", so the earlier volume size is not
  // kept.
  settings_set("split", split_on ? std::to_string(volume_size) : "0");
  settings_set("sfx", sfx ? "1" : "0");
}

std::size_t reap_finished_openers() { return openers().reap_finished(); }

void open_externally(std::string_view text) {
  reap_finished_openers();
  ChildSpec spec;
  spec.program = "xdg-open";
  spec.arguments = {std::string(text)};
  spec.environment = environment_snapshot();
  const char* path = std::getenv("PATH");
  // The fallback serves only an unset PATH; an empty one is passed on as it is.
  spec.search_path = path ? path : "/usr/local/bin:/usr/bin:/bin";
  spec.output = ChildStream::Inherit;
  spec.errors = ChildStream::Inherit;
  // A failure to start is not reported: the desktop has no opener, or none
  // that takes this text.
  if (auto child = start_child(spec)) openers().adopt(child->pid);
}

}  // namespace quobra
