/*
 * Turns environment variables into the archiver window's switches. Variables are reached through a
 * lookup function, so the same parsing serves the process environment or any substitute a caller
 * passes.
 */
#include "archiver/archiver_switches.h"

#include <cstdlib>

#include "util/utf8_check.h"

namespace quobra {

namespace {

std::optional<std::string> utf8_value(const EnvironmentLookup& lookup, const char* name) {
  auto value = lookup(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> process_environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  // Copied at once, because a later change to the environment may invalidate the pointer from
  // getenv.
  return std::string(value);
}

ArchiverSwitches read_archiver_switches(const EnvironmentLookup& lookup) {
  auto present = [&](const char* name) { return lookup(name).has_value(); };
  ArchiverSwitches s;
  s.elevated_note = present("QUOBRA_GUI_ELEVATED") && !present("QUOBRA_GUI_CAPTURE");
  s.language_menu = present("QUOBRA_GUI_LANGMENU");
  s.skin_menu = present("QUOBRA_GUI_SKINMENU");
  s.no_update = present("QUOBRA_GUI_NO_UPDATE");
  s.chooser = present("QUOBRA_GUI_CHOOSER");
  s.modal = utf8_value(lookup, "QUOBRA_GUI_MODAL");
  s.archive = utf8_value(lookup, "QUOBRA_GUI_ARCHIVE");
  if (auto demo = utf8_value(lookup, "QUOBRA_GUI_DEMO")) {
    std::size_t start = 0;
    // For "a;;b" the pieces start at 0, 2 and 3; the one at 2 is empty and is skipped. After the
    // last piece start becomes size + 1, which ends the loop.
    while (start <= demo->size()) {
      std::size_t end = demo->find(';', start);
      if (end == std::string::npos) end = demo->size();
      if (end > start) s.demo_paths.push_back(demo->substr(start, end - start));
      start = end + 1;
    }
  }
  return s;
}

ArchiverSwitches read_archiver_switches() { return read_archiver_switches(process_environment_value); }

}  // namespace quobra
