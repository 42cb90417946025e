#pragma once
// What the extractor's window is set up with before its first frame: the
// test switches read from the environment, the window's title, and the
// self-extractor's state built from its own program file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/secret_string.h"

namespace quobra {

// Presence counts, not the value, except for the dialog, which opens only for
// exactly "about", and the password, taken only when it is UTF-8. The
// password is a test switch: it stays secret, is never printed and never
// reaches the archiver.
struct LaunchSwitches {
  bool language_menu_open = false;  // QUOBRA_GUI_LANGMENU
  bool skin_menu_open = false;      // QUOBRA_GUI_SKINMENU
  bool elevated_note = false;       // QUOBRA_GUI_ELEVATED without QUOBRA_GUI_CAPTURE
  bool about_dialog = false;        // QUOBRA_GUI_MODAL
  std::optional<SecretString> password;  // QUOBRA_GUI_PASSWORD
  bool skin_fixed = false;          // QUOBRA_GUI_SKIN: the archiver's choice is not followed
  bool language_fixed = false;      // QUOBRA_GUI_LANG: the settings' language is not followed
};
LaunchSwitches read_launch_switches();

// The file-manager batch the window was started for: "Extract" asks once
// for the choices, "Extract here" and "Extract to" go through every archive
// by themselves.
enum class ShellBatchMode : std::uint8_t { Extract = 0, ExtractHere = 1, ExtractTo = 2 };
std::optional<SecretString> password_switch();

// "Oxtel", or in self-extractor mode the program's file name.
std::string window_title(const std::optional<std::filesystem::path>& sfx_program);

// The self-extractor screen's state at start.
struct SfxState {
  std::string exe_path;
  std::string display_name;
  SecretString password;
  std::string destination;
  std::optional<std::string> terms;
  std::optional<std::string> message;
  std::optional<std::string> done_folder;
  std::uint64_t archive_size = 0;
  std::uint32_t volumes = 1;
  bool encrypted = false;
  bool approved = true;
};
SfxState build_sfx_state(const std::filesystem::path& program);

}  // namespace quobra
