/*
 * Keeps three process-wide callbacks and forwards requests for a dialog or window to them. Each
 * callback lives in a static variable inside its accessor, which the setter and the opening
 * function share. While a callback is empty, the opening function returns a fixed error text
 * instead of calling it.
 */
#include "launch/archiver_launch.h"

#include <utility>

namespace quobra {

namespace {

// Built on first use, so it exists whenever a setter or caller first reaches it.
SaveDialogHook& save_dialog_hook() {
  static SaveDialogHook hook;
  return hook;
}

ArchiverWindowHook& window_hook() {
  static ArchiverWindowHook hook;
  return hook;
}

PlainArchiverWindowHook& plain_window_hook() {
  static PlainArchiverWindowHook hook;
  return hook;
}

}  // namespace

void set_plain_archiver_window_hook(PlainArchiverWindowHook hook) { plain_window_hook() = std::move(hook); }

std::optional<std::string> open_plain_archiver_window() {
  if (plain_window_hook()) return plain_window_hook()();
  // An empty optional would mean a normal close, so the text marks the failure.
  return std::string(kNoWindowInThisBuild);
}

void set_save_dialog_hook(SaveDialogHook hook) { save_dialog_hook() = std::move(hook); }
void set_archiver_window_hook(ArchiverWindowHook hook) { window_hook() = std::move(hook); }

SaveDialogResult show_save_archive_dialog(const SaveArchiveDialog& dialog) {
  if (save_dialog_hook()) return save_dialog_hook()(dialog);
  return std::unexpected(std::string(kNoWindowInThisBuild));
}

std::optional<std::string> open_archiver_window_with_request(const InitialCompressRequest& request) {
  if (window_hook()) return window_hook()(request);
  return std::string(kNoWindowInThisBuild);
}

}  // namespace quobra
