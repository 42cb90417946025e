/*
 * Gathers what the window starts from: switches out of environment variables, its title, and the
 * state of a self-extracting program. For the last, the volume reader, the statement reader and
 * the probe each examine the same file, and a probe that finds no usable archive leaves its text
 * in the message instead of stopping the build.
 */
#include "oxtel/state/extractor_launch.h"

#include <cstdlib>
#include <variant>

#include "launch/proposed_destination.h"
#include "oxtel/state/archive_probe.h"
#include "split/volume_reader.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/utf8_check.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

// A variable set to an empty value still counts as present.
bool present(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

// A value that is not UTF-8 is treated as no password at all.
std::optional<SecretString> password_switch() {
  const char* value = std::getenv("QUOBRA_GUI_PASSWORD");
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return SecretString(std::string_view(value));
}

LaunchSwitches read_launch_switches() {
  LaunchSwitches s;
  s.language_menu_open = present("QUOBRA_GUI_LANGMENU");
  s.skin_menu_open = present("QUOBRA_GUI_SKINMENU");
  // A capture run keeps the note off even when it is asked for.
  s.elevated_note = present("QUOBRA_GUI_ELEVATED") && !present("QUOBRA_GUI_CAPTURE");
  const char* modal = std::getenv("QUOBRA_GUI_MODAL");
  s.about_dialog = modal != nullptr && std::string_view(modal) == "about";
  s.password = password_switch();
  s.skin_fixed = present("QUOBRA_GUI_SKIN");
  s.language_fixed = present("QUOBRA_GUI_LANG");
  return s;
}

std::string window_title(const std::optional<fs::path>& sfx_program) {
  // A path ending in a separator has no filename, so it gets the plain title too.
  if (!sfx_program || sfx_program->filename().empty()) return "Oxtel";
  return display_text(sfx_program->filename().string());
}

SfxState build_sfx_state(const fs::path& program) {
  SfxState s;
  s.exe_path = program.string();
  s.display_name = display_text(program.filename().string());
  // The reader counts the volumes and the size the extraction will read, so
  // the screen never promises a volume the reader would not open.
  if (auto input = VolumeReader::open(s.exe_path)) {
    s.volumes = (*input)->volume_count();
    s.archive_size = (*input)->total_size();
  }
  if (auto terms = read_archive_legal_statement(s.exe_path); terms && *terms) s.terms = std::move(**terms);
  s.destination = proposed_extract_folder(program);
  const ArchiveProbe probe = probe_archive_file(s.exe_path);
  if (const auto* archive = std::get_if<ProbedArchive>(&probe)) s.encrypted = archive->encrypted;
  else if (const auto* described = std::get_if<ProbeDescribed>(&probe)) s.message = described->text;
  else s.message = std::get<ProbeUnreadable>(probe).text;
  // Must come after the terms are read: stored terms leave approval to the user.
  s.approved = !s.terms;
  return s;
}

}  // namespace quobra
