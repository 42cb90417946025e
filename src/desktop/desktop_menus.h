#pragma once
// Installs and removes, for the current user, the desktop integration of both
// programs: a shared-mime-info type for .qob archives, a desktop entry for the
// extractor, and right-click menus for Dolphin (KDE service menus, in both the
// current and the older folder), Nemo (five actions) and Nautilus (five
// scripts in a "Quobra" submenu). Everything goes below the user's data
// folder; nothing outside it is written.

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "job/command_error.h"

namespace quobra {

// The shell entry points: --install-menu (--register) with the all-users
// switch, and --uninstall-menu (--unregister), which ignores it. The message
// of a success is printed on standard output followed by a line end; a
// failure is a Fatal CommandError (exit status 2) carrying the text.
CommandOutcome install_desktop_menus(bool all_users);
CommandOutcome uninstall_desktop_menus(bool all_users);

// Runs a helper program found on PATH with one argument, the inherited
// environment and standard streams, and waits for it. Whether it could be
// started or how it ended is of no interest to the caller.
using HelperRunner = std::function<void(const std::string& program, const std::filesystem::path& argument)>;
void run_helper_program(const std::string& program, const std::filesystem::path& argument);

// Where the programs are: the archiver's path (or the system's error text when
// it cannot be had) and the extractor's (nothing when it is missing).
struct MenuPrograms {
  std::expected<std::filesystem::path, std::string> archiver;
  std::optional<std::filesystem::path> extractor;
};
MenuPrograms locate_menu_programs();

// The work behind the entry points, with the programs and the helper runner
// given. Both return the message for standard output or the error text.
std::expected<std::string, std::string> install_shell_menus(bool all_users, const MenuPrograms& programs,
                                                            const HelperRunner& run);
std::expected<std::string, std::string> uninstall_shell_menus(const HelperRunner& run);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share when
// HOME is one; otherwise the error of home_folder_problem() ("HOME is not
// set", or that it is not an absolute path).
std::expected<std::filesystem::path, std::string> desktop_data_dir();

// A path as one double-quoted Exec argument: each backslash written as four
// (one level of string escaping, one of argument quoting), then '"', '`' and
// '$' each preceded by a backslash.
std::string escape_exec_arg(const std::filesystem::path& path);
// A path as one single-quoted shell word ("'" becomes "'\''").
std::string shell_single_quote(const std::filesystem::path& path);
// A label as a file name: "/" and "\" become "-".
std::string escape_menu_label(std::string_view label);

// Creates the parent folders (0777 less the umask) and writes the file;
// with executable set, makes it 0755 (best effort). Errors read "{path}: {why}".
std::expected<void, std::string> write_menu_file(const std::filesystem::path& path, std::string_view text,
                                                 bool executable);

// The five menu labels in table order, translated into CURRENT_LANGUAGE.
struct MenuLabels {
  std::string add, add_here, extract, extract_here, extract_to;
};
MenuLabels translated_menu_labels();

// The file texts, byte for byte as installed. Exec forms are already escaped.
std::string mime_package_text();
std::string extractor_desktop_entry_text(std::string_view extractor_exec);
std::string kde_files_menu_text(std::string_view archiver_exec, const MenuLabels& labels);
std::string kde_archive_menu_text(std::string_view extractor_exec, const MenuLabels& labels);
std::string nemo_action_text(std::string_view label, std::string_view exec, std::string_view icon,
                             std::string_view selection, std::string_view extensions);

// The paths below the data folder that install writes and uninstall removes
// (the Nautilus scripts live in kNautilusScriptFolder, removed whole).
extern const std::array<std::string_view, 11> kInstalledMenuFiles;
inline constexpr std::string_view kNautilusScriptFolder = "nautilus/scripts/Quobra";

}  // namespace quobra
