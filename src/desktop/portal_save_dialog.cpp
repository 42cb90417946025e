/*
 * Turns a save dialog into one chooser request and sorts the answer into an error text, no path,
 * or the chosen path; the hook makes a new chooser for each dialog.
 */
#include "desktop/portal_save_dialog.h"

#include <fmt/format.h>

#include "desktop/portal_file_chooser.h"

namespace quobra {

SaveDialogResult save_archive_with(FileChooser& chooser, const SaveArchiveDialog& dialog) {
  SaveFileRequest request;
  request.title = dialog.title;
  request.filter = ChooserFilter{"Quobra", {"*.qob"}};
  request.start_folder = dialog.folder;
  request.proposed_name = dialog.proposed_name;
  auto chosen = chooser.save_file(request);
  if (!chosen) return std::unexpected(fmt::format("Cannot ask where to save the archive: {}", chosen.error()));
  // An empty list counts as cancelled too, so front() below has an element to return.
  if (!*chosen || (*chosen)->empty()) return std::optional<std::filesystem::path>{};
  return std::optional<std::filesystem::path>((*chosen)->front());
}

void install_portal_save_dialog_hook() {
  set_save_dialog_hook([](const SaveArchiveDialog& dialog) {
    PortalFileChooser chooser;
    return save_archive_with(chooser, dialog);
  });
}

}  // namespace quobra
