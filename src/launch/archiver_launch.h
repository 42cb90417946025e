#pragma once
// The two things the file-manager launcher needs from the archiver's window
// side: the native save dialog that asks where a new archive goes, and opening
// the archiver window on an InitialCompressRequest. The launcher stands below
// the window, so both are reached through hooks the window installs when the
// program starts (tests install their own); a program without the window
// answers kNoWindowInThisBuild. Hooks are process-wide and must be set before
// any launcher call, from the main thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "launch/initial_compress_request.h"

namespace quobra {

// What the save dialog is shown with: its title (already translated), the
// folder it starts in and the file name it proposes. Only "*.qob" is offered,
// under the filter name "Quobra".
struct SaveArchiveDialog {
  std::string title;
  std::filesystem::path folder;
  std::string proposed_name;
};

// The chosen path, nothing when the user cancelled, or the window system's
// error text when no dialog could be shown.
using SaveDialogResult = std::expected<std::optional<std::filesystem::path>, std::string>;
using SaveDialogHook = std::function<SaveDialogResult(const SaveArchiveDialog&)>;

// Runs the archiver window on the request until it closes; nothing on a
// normal close, else the window system's error text (no window could open).
using ArchiverWindowHook = std::function<std::optional<std::string>(const InitialCompressRequest&)>;

// Runs the window of a plain start (no arguments) until it closes; the same
// results as above.
using PlainArchiverWindowHook = std::function<std::optional<std::string>()>;

void set_save_dialog_hook(SaveDialogHook hook);
void set_archiver_window_hook(ArchiverWindowHook hook);
void set_plain_archiver_window_hook(PlainArchiverWindowHook hook);

SaveDialogResult show_save_archive_dialog(const SaveArchiveDialog& dialog);
std::optional<std::string> open_archiver_window_with_request(const InitialCompressRequest& request);
std::optional<std::string> open_plain_archiver_window();

// The text the defaults return when no window installed its hooks.
inline constexpr std::string_view kNoWindowInThisBuild = "this build of quobra has no archiver window";

}  // namespace quobra
