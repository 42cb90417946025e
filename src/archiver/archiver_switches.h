#pragma once
// The archiver window's environment switches, read once when the window is
// built. A switch counts as set when its variable exists, whatever its value;
// a switch whose value is used is ignored when that value is not UTF-8.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quobra {

struct ArchiverSwitches {
  bool elevated_note = false;  // QUOBRA_GUI_ELEVATED without QUOBRA_GUI_CAPTURE
  bool language_menu = false;  // QUOBRA_GUI_LANGMENU
  bool skin_menu = false;      // QUOBRA_GUI_SKINMENU
  bool no_update = false;      // QUOBRA_GUI_NO_UPDATE
  bool chooser = false;        // QUOBRA_GUI_CHOOSER
  std::optional<std::string> modal;    // QUOBRA_GUI_MODAL
  std::optional<std::string> archive;  // QUOBRA_GUI_ARCHIVE
  std::vector<std::string> demo_paths; // QUOBRA_GUI_DEMO split at ";", empty pieces dropped
};

// A variable's raw value, nothing when it does not exist.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

ArchiverSwitches read_archiver_switches(const EnvironmentLookup& lookup);
// The same over this process's environment.
ArchiverSwitches read_archiver_switches();
std::optional<std::string> process_environment_value(const char* name);

}  // namespace quobra
