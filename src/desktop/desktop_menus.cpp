/*
 * Builds the menu, desktop-entry and MIME texts in memory, writes them below the user's data
 * folder, and deletes them again on request. An install settles the language, checks the programs
 * and finds the data folder before it writes, so a refusal at any of those steps leaves the disk
 * untouched. After that the files go out one by one, and the first failed write ends the run with
 * the earlier files still in place. Uninstall works from a fixed path list plus one whole folder,
 * so it needs neither labels nor program paths.
 */
#include "desktop/desktop_menus.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "launch/program_location.h"
#include "util/display_text.h"
#include "util/user_folders.h"

// POSIX leaves this declaration to the program; run_helper_program passes it on so that the child
// inherits the environment.
extern char** environ;

namespace quobra {

namespace fs = std::filesystem;

// These paths must match the ones install_shell_menus writes: a file added there but not here
// would outlive an uninstall. The names do not depend on the language, unlike those of the
// Nautilus scripts, which is why the scripts are not listed.
const std::array<std::string_view, 11> kInstalledMenuFiles = {
    "kio/servicemenus/quobra.desktop",
    "kio/servicemenus/quobra-archive.desktop",
    "kservices5/ServiceMenus/quobra.desktop",
    "kservices5/ServiceMenus/quobra-archive.desktop",
    "nemo/actions/quobra-1-add.nemo_action",
    "nemo/actions/quobra-2-add-here.nemo_action",
    "nemo/actions/quobra-3-extract.nemo_action",
    "nemo/actions/quobra-4-extract-here.nemo_action",
    "nemo/actions/quobra-5-extract-to.nemo_action",
    "mime/packages/quobra.xml",
    "applications/oxtel.desktop",
};

namespace {

// No semicolon at the end, because nemo_action_text adds one: the file reads
// "Extensions=qob;zip;tar;gz;tgz;".
constexpr std::string_view kArchiveExtensions = "qob;zip;tar;gz;tgz";

// Keeps only the arguments that name archives and ends quietly when none is
// left; written into the three extracting Nautilus scripts.
constexpr std::string_view kArchiveFilter =
    "for f in \"$@\"; do case \"$f\" in "
    "*.qob|*.QOB|*.zip|*.ZIP|*.tar|*.TAR|*.gz|*.GZ|*.tgz|*.TGZ) set -- \"$@\" \"$f\";; esac; shift; done\n"
    "[ $# -gt 0 ] || exit 0\n";

// The search resumes after the inserted text, so a replacement that contains the searched text
// ("_" to "__") is not replaced again without end. The searched text must not be empty.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string nautilus_script(std::string_view command_line, bool archives_only) {
  std::string text = "#!/bin/sh\n";
  if (archives_only) text += kArchiveFilter;
  text += command_line;
  text += '\n';
  return text;
}

std::expected<void, std::string> write_nemo_action(const fs::path& data, std::string_view file_name,
                                                   std::string_view label, std::string_view exec,
                                                   std::string_view icon, std::string_view selection,
                                                   std::string_view extensions) {
  return write_menu_file(data / "nemo/actions" / file_name,
                         nemo_action_text(label, exec, icon, selection, extensions), false);
}

// Symbolic links are resolved so that the menus name the program itself and not a link it was
// started through. If resolving fails, the unresolved path is still used; only a failure to find
// the running program is an error.
std::expected<std::filesystem::path, std::string> archiver_program_path() {
  auto self = running_program_path();
  if (!self) return self;
  std::error_code ec;
  fs::path canonical = fs::canonical(*self, ec);
  return ec ? *self : canonical;
}

// Turns a result into the command's outcome: an error text becomes a Fatal error and prints
// nothing here, a message is printed and gives status 0.
CommandOutcome print_or_fail(const std::expected<std::string, std::string>& result) {
  if (!result) return command_fail(CommandErrorKind::Fatal, result.error());
  std::fwrite(result->data(), 1, result->size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace

std::expected<fs::path, std::string> desktop_data_dir() {
  if (auto xdg = base_directory("XDG_DATA_HOME")) return fs::path(*xdg);
  if (auto home = home_folder()) return fs::path(*home) / ".local/share";
  return std::unexpected(home_folder_problem());
}

std::string escape_exec_arg(const fs::path& path) {
  std::string text = display_text(path.native());
  // A desktop file unescapes its values once as strings ("\\" to "\") and
  // then once more as quoted Exec arguments, so a literal backslash takes
  // four; with only two, a backslash in the path would end up escaping the
  // character after it and break the command.
  text = replace_all(text, "\\", "\\\\\\\\");
  // These come after the backslash step; done earlier, the backslashes they add would themselves
  // be turned into four. A path a\b$c ends up as "a\\\\b\$c".
  text = replace_all(text, "\"", "\\\"");
  text = replace_all(text, "`", "\\`");
  text = replace_all(text, "$", "\\$");
  return "\"" + text + "\"";
}

// Inside single quotes the shell gives no character a special meaning except the closing quote, so
// that is the one to handle: close, add an escaped quote, reopen. The path /opt/it's becomes
// '/opt/it'\''s'.
std::string shell_single_quote(const fs::path& path) {
  return "'" + replace_all(display_text(path.native()), "'", "'\\''") + "'";
}

// A slash left in would make the label a path with a subfolder once it is joined to the scripts
// folder. Going byte by byte is fine for UTF-8, whose multi-byte characters contain no ASCII
// bytes.
std::string escape_menu_label(std::string_view label) {
  std::string name(label);
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '-';
  }
  return name;
}

std::expected<void, std::string> write_menu_file(const fs::path& path, std::string_view text, bool executable) {
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // The error names the folder that could not be made, not the file that was to go into it.
    if (ec) return std::unexpected(fmt::format("{}: {}", display_text(path.parent_path().native()), ec.message()));
  }
  // Opening with "wb" empties an existing file, so a repeated install replaces the old text.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return std::unexpected(fmt::format("{}: {}", display_text(path.native()), std::generic_category().message(errno)));
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved at once, because the fclose below may change errno.
  int write_errno = errno;
  // Buffered data may reach the disk only here, so a full disk can show up as a failed close. The
  // file is closed even after a failed write, and then the write's error is the one reported.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    write_errno = errno;
  }
  if (!ok) {
    return std::unexpected(fmt::format("{}: {}", display_text(path.native()), std::generic_category().message(write_errno)));
  }
  // chmod sets the mode outright, so the umask that limited the mode at creation does not matter
  // here.
  if (executable) ::chmod(path.c_str(), 0755);
  return {};
}

// CURRENT_LANGUAGE must be set before this call. The order has to follow the fields of MenuLabels:
// all five are strings, so the compiler would not notice a swap.
MenuLabels translated_menu_labels() {
  return {tr("Add to archive…"), tr("Add to archive here"), tr("Extract files…"), tr("Extract here"),
          tr("Extract to its own folder")};
}

// The doubled backslashes put the escapes into the XML as text, for the MIME tools to decode into
// bytes. The type name must stay the same as in the desktop entry and the KDE archive menu, which
// refer to it.
std::string mime_package_text() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/x-quobra\">\n"
         "    <comment>Quobra archive</comment>\n"
         "    <sub-class-of type=\"application/octet-stream\"/>\n"
         "    <magic priority=\"60\"><match type=\"string\" value=\"\\x89QOB\\r\\n\\x1a\\n\" offset=\"0\"/></magic>\n"
         "    <glob pattern=\"*.qob\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string extractor_desktop_entry_text(std::string_view extractor_exec) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Oxtel\n"
      "Comment=Browse and extract .qob archives\n"
      "Exec={} %f\n"
      "MimeType=application/x-quobra;\n"
      "Categories=Utility;Archiving;\n"
      "Terminal=false\n",
      extractor_exec);
}

// Placeholders are numbered because the command is used twice. Each name under Actions needs a
// "Desktop Action" group of the same name. %F hands over the whole selection in one call.
std::string kde_files_menu_text(std::string_view archiver_exec, const MenuLabels& labels) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Service\n"
      "MimeType=all/allfiles;inode/directory;\n"
      "Actions=quobraAdd;quobraAddHere;\n"
      "X-KDE-Submenu=Quobra\n"
      "X-KDE-Priority=TopLevel\n"
      "\n"
      "[Desktop Action quobraAdd]\n"
      "Name={1}\n"
      "Icon=archive-insert\n"
      "Exec={0} --add %F\n"
      "\n"
      "[Desktop Action quobraAddHere]\n"
      "Name={2}\n"
      "Icon=archive-insert\n"
      "Exec={0} --add-here %F\n",
      archiver_exec, labels.add, labels.add_here);
}

// The first action takes a single file (%f), the other two the whole selection (%F).
std::string kde_archive_menu_text(std::string_view extractor_exec, const MenuLabels& labels) {
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Service\n"
      "MimeType=application/x-quobra;application/zip;application/x-tar;application/gzip;"
      "application/x-compressed-tar;\n"
      "Actions=quobraExtract;quobraHere;quobraTo;\n"
      "X-KDE-Submenu=Quobra\n"
      "X-KDE-Priority=TopLevel\n"
      "\n"
      "[Desktop Action quobraExtract]\n"
      "Name={1}\n"
      "Icon=archive-extract\n"
      "Exec={0} --extract %f\n"
      "\n"
      "[Desktop Action quobraHere]\n"
      "Name={2}\n"
      "Icon=archive-extract\n"
      "Exec={0} --extract-here %F\n"
      "\n"
      "[Desktop Action quobraTo]\n"
      "Name={3}\n"
      "Icon=archive-extract\n"
      "Exec={0} --extract-to %F\n",
      extractor_exec, labels.extract, labels.extract_here, labels.extract_to);
}

// GTK menu labels read a single underscore as the mark of a shortcut key, so it is doubled in Name
// but not in Comment: "A_b" gives "Quobra: A__b" and "A_b".
std::string nemo_action_text(std::string_view label, std::string_view exec, std::string_view icon,
                             std::string_view selection, std::string_view extensions) {
  return fmt::format(
      "[Nemo Action]\n"
      "Name=Quobra: {}\n"
      "Comment={}\n"
      "Exec={}\n"
      "Icon-Name={}\n"
      "Selection={}\n"
      "Extensions={};\n",
      replace_all(std::string(label), "_", "__"), label, exec, icon, selection, extensions);
}

void run_helper_program(const std::string& program, const fs::path& argument) {
  // A copy, because the argument array wants writable strings and the path is const.
  std::string arg = argument.native();
  char* argv[] = {const_cast<char*>(program.c_str()), arg.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns an error number rather than -1. A helper that cannot be started is
  // skipped silently, so an install works without the database tools.
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  int status = 0;
  // A signal can interrupt the wait; only then is it repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

MenuPrograms locate_menu_programs() { return {archiver_program_path(), find_extractor_program()}; }

std::expected<std::string, std::string> install_shell_menus(bool all_users, const MenuPrograms& programs,
                                                            const HelperRunner& run) {
  // Comes before the labels are translated, and stays in force for the whole process after the
  // return.
  CURRENT_LANGUAGE = choose_language();
  if (!programs.archiver) return std::unexpected(programs.archiver.error());
  // Checked before all_users, so a missing extractor is the error reported when both apply.
  if (!programs.extractor) return std::unexpected(std::string("Oxtel was not found next to quobra"));
  const MenuLabels labels = translated_menu_labels();
  if (all_users) {
    return std::unexpected(std::string("--all-users is only available on Windows; run --install-menu as each user."));
  }
  auto data_dir = desktop_data_dir();
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path& data = *data_dir;
  const std::string archiver_exec = escape_exec_arg(*programs.archiver);
  const std::string extractor_exec = escape_exec_arg(*programs.extractor);

// A macro because it has to return from the enclosing function; the do-while makes it behave as
// one statement.
#define QUOBRA_TRY(expr)                                  \
  do {                                                    \
    if (auto written = (expr); !written) {                \
      return std::unexpected(std::move(written.error())); \
    }                                                     \
  } while (false)

  QUOBRA_TRY(write_menu_file(data / "mime/packages/quobra.xml", mime_package_text(), false));
  // Each database tool runs after the file it has to pick up is written.
  run("update-mime-database", data / "mime");
  QUOBRA_TRY(write_menu_file(data / "applications/oxtel.desktop", extractor_desktop_entry_text(extractor_exec), false));
  run("update-desktop-database", data / "applications");

  const std::string files_menu = kde_files_menu_text(archiver_exec, labels);
  const std::string archive_menu = kde_archive_menu_text(extractor_exec, labels);
  for (std::string_view folder : {"kio/servicemenus", "kservices5/ServiceMenus"}) {
    QUOBRA_TRY(write_menu_file(data / folder / "quobra.desktop", files_menu, true));
    QUOBRA_TRY(write_menu_file(data / folder / "quobra-archive.desktop", archive_menu, true));
  }

  QUOBRA_TRY(write_nemo_action(data, "quobra-1-add.nemo_action", labels.add, archiver_exec + " --add %F",
                               "archive-insert", "notnone", "any"));
  QUOBRA_TRY(write_nemo_action(data, "quobra-2-add-here.nemo_action", labels.add_here,
                               archiver_exec + " --add-here %F", "archive-insert", "notnone", "any"));
  // "s" offers the action for a single selected item, "notnone" for one or more.
  QUOBRA_TRY(write_nemo_action(data, "quobra-3-extract.nemo_action", labels.extract, extractor_exec + " --extract %F",
                               "archive-extract", "s", kArchiveExtensions));
  QUOBRA_TRY(write_nemo_action(data, "quobra-4-extract-here.nemo_action", labels.extract_here,
                               extractor_exec + " --extract-here %F", "archive-extract", "notnone",
                               kArchiveExtensions));
  QUOBRA_TRY(write_nemo_action(data, "quobra-5-extract-to.nemo_action", labels.extract_to,
                               extractor_exec + " --extract-to %F", "archive-extract", "notnone",
                               kArchiveExtensions));

  const std::string archiver_word = shell_single_quote(*programs.archiver);
  const std::string extractor_word = shell_single_quote(*programs.extractor);
  const fs::path scripts = data / kNautilusScriptFolder;
  // The labels are held by pointer, so they must outlive this table. The --extract script passes
  // only "$1", the first archive the filter left.
  const std::pair<const std::string*, std::string> nautilus[] = {
      {&labels.add, nautilus_script("exec " + archiver_word + " --add \"$@\"", false)},
      {&labels.add_here, nautilus_script("exec " + archiver_word + " --add-here \"$@\"", false)},
      {&labels.extract, nautilus_script("exec " + extractor_word + " --extract \"$1\"", true)},
      {&labels.extract_here, nautilus_script("exec " + extractor_word + " --extract-here \"$@\"", true)},
      {&labels.extract_to, nautilus_script("exec " + extractor_word + " --extract-to \"$@\"", true)},
  };
  for (const auto& [label, text] : nautilus) {
    // Nautilus shows a script under its file name, so the label is the name.
    QUOBRA_TRY(write_menu_file(scripts / escape_menu_label(*label), text, true));
  }
#undef QUOBRA_TRY

  return fmt::format(
      "The Quobra right-click menu was added for Dolphin (KDE), Nemo (Cinnamon) and Nautilus (GNOME: Scripts > "
      "Quobra), in {}.\nRestart the file manager if it was open (nautilus -q, nemo -q).",
      display_text(data.native()));
}

std::expected<std::string, std::string> uninstall_shell_menus(const HelperRunner& run) {
  auto data_dir = desktop_data_dir();
  if (!data_dir) return std::unexpected(data_dir.error());
  const fs::path& data = *data_dir;
  for (std::string_view file : kInstalledMenuFiles) {
    std::error_code ec;
    // Errors are dropped, so a file that is already gone does not stop the rest.
    fs::remove(data / file, ec);
  }
  std::error_code ec;
  // Script names vary with the language of each install, so the folder goes as a whole, with
  // anything else in it.
  fs::remove_all(data / kNautilusScriptFolder, ec);
  // Run after the deletions, so that the rebuilt databases no longer list the type and the entry.
  run("update-mime-database", data / "mime");
  run("update-desktop-database", data / "applications");
  return std::string("The Quobra right-click menu was removed.");
}

CommandOutcome install_desktop_menus(bool all_users) {
  return print_or_fail(install_shell_menus(all_users, locate_menu_programs(), run_helper_program));
}

CommandOutcome uninstall_desktop_menus(bool /*all_users: the removal is per user anyway*/) {
  return print_or_fail(uninstall_shell_menus(run_helper_program));
}

}  // namespace quobra
